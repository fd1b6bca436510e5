// A scripted walk through the main panel for checks of the whole client on a
// virtual display: when LARKSPUR_PAGES_TOUR names a folder, the client opens the
// player page's on-demand list, activates the first listed program (as a
// double-click does), and once the player has been playing for a while shows
// every page in turn, saves a picture of the screen as
// FOLDER/client_page_<home|player|transfers|settings>.png and prints
//   "tour plays NAME"
//   "tour page NAME PATH"
//   "tour row NAME CELL | CELL | ..."   (the page's list rows as shown)
//   "tour strip TEXT"                    (the text advertisement, with the home page)
//   "tour done"
// on the diagnostics. Without the variable nothing is made.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class CModule_UI_ClientDlg;

inline constexpr char PAGES_TOUR_VARIABLE[] = "LARKSPUR_PAGES_TOUR";
inline constexpr int PAGES_TOUR_STEP_MS = 500;
// Steps the player must have been playing before the pages are shown.
inline constexpr int PAGES_TOUR_PLAYING_STEPS = 4;

class CPagesTour : public QObject {
    Q_OBJECT
public:
    // Null when the variable is unset or empty.
    [[nodiscard]] static std::unique_ptr<CPagesTour>
    fn_pFromEnvironment(CModule_UI_ClientDlg& panel);
    CPagesTour(CModule_UI_ClientDlg& panel, QString folder);

private:
    enum class ETour { FindingProgram, WaitingToPlay, ShowingPage, Done };
    void fn_vStep();
    void fn_vFindProgram();
    void fn_vWaitToPlay();
    // Shows the page of m_nPage, or saves its picture when it was shown a step ago.
    void fn_vShowOrShoot();
    void fn_vShoot();

    CModule_UI_ClientDlg& m_rPanel; // outlives this object
    QString m_sFolder;
    QTimer m_cStep;
    ETour m_eTour = ETour::FindingProgram;
    int m_nPlayingSteps = 0;
    int m_nPage = 0;
    bool m_bPageShown = false;
};
