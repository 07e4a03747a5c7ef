/*
 * Provides the Qt side of the operator interface. The constructor routes messages from the program
 * and from the norvik layer into Message, which shows a message box. AskText, ChooseFile and
 * OpenDocument wrap standard Qt dialogs and the desktop, and RunDialog picks the Qt window for a
 * dialog's logic object by its type. Parent ties them together: each window opens over the active
 * modal widget, or over the active window when there is none. Both constructor and destructor use
 * qApp, so a QtUi must be made after the QApplication and destroyed before it.
 */
#include "app/qt/QtUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "admin/CAddUserDlg.h"
#include "admin/CErrorCodeDlg.h"
#include "admin/CFailureCodeDlg.h"
#include "admin/CLoginDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/COptionsDlg.h"
#include "admin/CReturningDlgs.h"
#include "admin/CUserFieldsDlg.h"
#include "admin/qt/AdminWidgets.h"
#include "app/CAboutDlg.h"
#include "app/qt/AboutWidget.h"
#include "calibration/CCalibrationRunDlg.h"
#include "calibration/CCalibrationSetDlg.h"
#include "calibration/CRefCorrectionDlg.h"
#include "calibration/qt/CalibrationWidgets.h"
#include "plans/CFormMaintenanceDlg.h"
#include "plans/CGroupManagerDlg.h"
#include "plans/CMeterPlanDlg.h"
#include "plans/CMeterTestPlanDlg.h"
#include "plans/CNamePlateDlg.h"
#include "plans/CPassFailLimitsDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "protocol/NorvikDLL.h"
#include "results/CErrorCurveDlg.h"
#include "results/CStoredResultsDlg.h"
#include "results/qt/ErrorCurveChart.h"
#include "results/qt/StoredResultsWindow.h"
#include "testing/CMeterTestDlg.h"
#include "testing/qt/MeterTestWidget.h"

namespace tarvex {
namespace {

// None, and any value the switch does not list, give a box without an icon.
QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

MessageAnswer ShowBox(const OperatorMessage& message, QWidget* parent) {
    // A message without a title is shown under "Tarvex".
    QMessageBox box(IconOf(message.icon),
                    QString::fromStdString(message.title.empty() ? "Tarvex" : message.title),
                    QString::fromStdString(message.text), QMessageBox::NoButton, parent);
    // A Yes/No box uses defaultNo to choose the button Enter presses. Any other button kind
    // becomes a single OK box.
    if (message.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(message.defaultNo ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

}  // namespace

QtUi::QtUi() {
    // limits_ sees every event of the application while this object lives.
    qApp->installEventFilter(&limits_);
    SetMessageHandler([this](const OperatorMessage& message) { return Message(message); });
    // The norvik handler returns nothing, so the operator's choice on a YesNo message from that
    // layer is dropped.
    norvik::SetMessageHandler([this](const std::string& text, norvik::MessageStyle style) {
        Message(OperatorMessage{
            text, "",
            style == norvik::MessageStyle::YesNo ? MessageButtons::YesNo : MessageButtons::Ok});
    });
}

QtUi::~QtUi() {
    qApp->removeEventFilter(&limits_);
    // Both handlers are cleared, so no message reaches this object after it is gone.
    SetMessageHandler({});
    norvik::SetMessageHandler({});
}

QWidget* QtUi::Parent() const {
    if (auto* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // The result may be null when no window of the program is active; boxes and dialogs then open
    // without a parent.
    return QApplication::activeWindow();
}

MessageAnswer QtUi::Message(const OperatorMessage& message) {
    // Qt widgets are made only on the GUI thread, so a message from another thread is queued to
    // that thread and shown later, without waiting.
    if (QThread::currentThread() != qApp->thread()) {
        QMetaObject::invokeMethod(
            qApp, [message] { ShowBox(message, QApplication::activeModalWidget()); },
            Qt::QueuedConnection);
        // The caller gets No for a question and Ok otherwise, at once, not the operator's answer.
        return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    return ShowBox(message, Parent());
}

std::optional<std::string> QtUi::AskText(const std::string& title, const std::string& prompt,
                                         const std::string& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(Parent(), QString::fromStdString(title),
                                               QString::fromStdString(prompt), QLineEdit::Normal,
                                               QString::fromStdString(initial), &ok);
    // Cancel gives nothing; OK with an empty field gives an empty string.
    if (!ok) {
        return std::nullopt;
    }
    return text.toStdString();
}

std::optional<std::string> QtUi::ChooseFile(const std::string& title, const std::string& filter,
                                            bool save) {
    const QString file = save
                             ? QFileDialog::getSaveFileName(Parent(), QString::fromStdString(title),
                                                            {}, QString::fromStdString(filter))
                             : QFileDialog::getOpenFileName(Parent(), QString::fromStdString(title),
                                                            {}, QString::fromStdString(filter));
    // An empty name is what these Qt dialogs return on cancel, so it becomes nothing.
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file.toStdString();
}

// The desktop opens a page only through xdg-open and a program registered for
// it; without one, the launch "succeeds" and nothing appears.
static bool DesktopHasPageViewer() {
    if (QStandardPaths::findExecutable("xdg-open").isEmpty()) {
        return false;
    }
    QProcess query;
    query.start("xdg-mime", {"query", "default", "text/html"});
    // Waits up to 3000 ms for xdg-mime, where a non-empty answer means a handler for HTML is
    // registered. When it fails or prints nothing, any of the listed browsers on the PATH is taken
    // as enough.
    if (query.waitForFinished(3000) && !query.readAllStandardOutput().trimmed().isEmpty()) {
        return true;
    }
    for (const char* browser : {"x-www-browser", "firefox", "chromium", "epiphany", "konqueror"}) {
        if (!QStandardPaths::findExecutable(browser).isEmpty()) {
            return true;
        }
    }
    return false;
}

bool QtUi::OpenDocument(const std::string& path) {
    // Without a page viewer the URL is never opened and false is returned.
    return DesktopHasPageViewer() &&
           QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool QtUi::RunDialog(DialogLogic& dialog) {
    QWidget* parent = Parent();
    // Each logic type is tried in turn and the first match runs. A type derived from one tested
    // earlier is taken by that earlier branch.
    if (auto* login = dynamic_cast<CLoginDlg*>(&dialog)) {
        return ExecLogin(*login, parent);
    }
    if (auto* add = dynamic_cast<CAddUserDlg*>(&dialog)) {
        return ExecAddUser(*add, parent);
    }
    if (auto* manage = dynamic_cast<CManageUserDlg*>(&dialog)) {
        return ExecManageUser(*manage, parent);
    }
    if (auto* options = dynamic_cast<COptionsDlg*>(&dialog)) {
        return ExecOptions(*options, parent);
    }
    if (auto* failure = dynamic_cast<CFailureCodeDlg*>(&dialog)) {
        return ExecFailureCode(*failure, parent);
    }
    if (auto* codes = dynamic_cast<CErrorCodeDlg*>(&dialog)) {
        return ExecErrorCode(*codes, parent);
    }
    if (auto* fields = dynamic_cast<CUserFieldsDlg*>(&dialog)) {
        return ExecUserFields(*fields, parent);
    }
    if (auto* site = dynamic_cast<CZivediZizuDlg*>(&dialog)) {
        return ExecZivediZizu(*site, parent);
    }
    if (auto* misc = dynamic_cast<CMiscDlg*>(&dialog)) {
        return ExecMisc(*misc, parent);
    }
    if (auto* notes = dynamic_cast<COperatorNotesDlg*>(&dialog)) {
        return ExecOperatorNotes(*notes, parent);
    }
    if (auto* stored = dynamic_cast<CSelectTestPlanDlg*>(&dialog)) {
        return ExecSelectTestPlan(*stored, parent);
    }
    if (auto* form = dynamic_cast<CFormMaintenanceDlg*>(&dialog)) {
        return ExecFormMaintenance(*form, parent);
    }
    if (auto* groups = dynamic_cast<CGroupManagerDlg*>(&dialog)) {
        return ExecGroupManager(*groups, parent);
    }
    if (auto* plan = dynamic_cast<CMeterPlanDlg*>(&dialog)) {
        return ExecMeterPlan(*plan, parent);
    }
    if (auto* subtests = dynamic_cast<CMeterTestPlanDlg*>(&dialog)) {
        return ExecMeterTestPlan(*subtests, parent);
    }
    if (auto* nameplate = dynamic_cast<CNamePlateDlg*>(&dialog)) {
        return ExecNamePlate(*nameplate, parent);
    }
    if (auto* limits = dynamic_cast<CPassFailLimitsDlg*>(&dialog)) {
        return ExecPassFailLimits(*limits, parent);
    }
    if (auto* run = dynamic_cast<CCalibrationRunDlg*>(&dialog)) {
        return ExecCalibrationRun(*run, parent);
    }
    if (auto* sets = dynamic_cast<CCalibrationSetDlg*>(&dialog)) {
        return ExecCalibrationSet(*sets, parent);
    }
    if (auto* reference = dynamic_cast<CRefCorrectionDlg*>(&dialog)) {
        return ExecRefCorrection(*reference, parent);
    }
    if (auto* stored = dynamic_cast<CStoredResultsDlg*>(&dialog)) {
        return ExecStoredResults(*stored, parent);
    }
    if (auto* curve = dynamic_cast<CErrorCurveDlg*>(&dialog)) {
        return ExecErrorCurve(*curve, parent);
    }
    if (auto* about = dynamic_cast<CAboutDlg*>(&dialog)) {
        return ExecAbout(*about, parent);
    }
    if (auto* main = dynamic_cast<CMeterTestDlg*>(&dialog)) {
        return ExecMeterTest(*main, parent);
    }
    // A logic type with no branch gets an error box naming its Kind, and the call returns false.
    ShowBox(OperatorMessage{std::string("The dialog \"") + dialog.Kind() + "\" has no window."},
            parent);
    return false;
}

}  // namespace tarvex
