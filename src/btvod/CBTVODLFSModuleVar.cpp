/*
 * Defines the media folder text variable, default "movie/", and reloads it under its
 * module-qualified key.
 */
#include "CBTVODLFSModuleVar.h"

CTextVar g_sBTVOD_LFS_LOCAL_MEDIA_PATH{"movie/"};

void CBTVODLFSModuleVar::fn_vReload() {
    fn_vReloadText("BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH", g_sBTVOD_LFS_LOCAL_MEDIA_PATH);
}
