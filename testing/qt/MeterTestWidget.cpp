/*
 * Presents CMeterTestDlg as a modal Qt dialog and relays between the two. Each user action goes
 * through Click, which queues it on the EventGate, copies the operator's typed fields into the
 * logic's controls with Pull, and then calls the matching logic handler. The logic asks for a
 * redraw through refreshView, and Push copies its controls back onto the widgets. While it does,
 * pushing_ is set so the widgets' own change signals are not fed back. Closing goes through Exit,
 * which lets the logic finish first and then accepts; ExecMeterTest runs the window and reports
 * whether it ended that way.
 */
#include "testing/qt/MeterTestWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/qt/QtText.h"
#include "results/MeterVerdict.h"
#include "results/qt/ReportPdf.h"
#include "serial/CommPortLink.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testing/ButtonTips.h"
#include "testing/CMeterTestDlg.h"
#include "testing/qt/GlanceWidgets.h"
#include "testing/qt/PhasorWidget.h"

namespace tarvex {
namespace {

// A drop-down that tells when its list opens and closes.
class NotifyingCombo : public QComboBox {
  public:
    using QComboBox::QComboBox;
    // Called before the list opens and after it closes; either may be left empty, in which case it
    // is skipped.
    std::function<void()> opening;
    std::function<void()> closed;

    void showPopup() override {
        if (opening) {
            opening();
        }
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (closed) {
            closed();
        }
    }
};

// The window itself; it lives for one ExecMeterTest call and holds a reference to a logic object
// that outlives it.
class MeterTestWidget : public QDialog {
  public:
    // Members are built in declaration order, gate_ first. Its handlers pass comm characters and
    // timer ids to the logic, redraw the window, and post a Drain of the gate through runtime_.
    // runtime_ and link_ are then built on the gate, and the lambdas only touch runtime_ when they
    // run.
    MeterTestWidget(CMeterTestDlg& logic, QWidget* parent)
        : QDialog(parent),
          logic_(logic),
          gate_(EventGate::Handlers{[this](unsigned char c) { logic_.OnCommChar(c); },
                                    [this](int id) { logic_.OnTimer(id); }, [this] { Push(); },
                                    [this] { runtime_.Post([this] { gate_.Drain(); }); }}),
          runtime_(gate_),
          link_(gate_, [this](std::function<void()> work) { runtime_.Post(std::move(work)); }) {
        setObjectName("Norvik");
        setWindowTitle("Norvik");
        // No Close in the title bar: only Exit ends the screen.
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
        // Build places glance_'s widgets, which already exist: every member initializer runs
        // before this body.
        Build();
        // The logic is attached and its callbacks set before OnInitDialog is clicked below, so a
        // redraw during setup reaches Push.
        logic_.Attach(link_, runtime_, clock_);
        logic_.refreshView = [this] { Push(); };
        logic_.runBeside = [this](const std::function<void()>& work) { gate_.RunOpen(work); };
        logic_.renderReport = RenderReportPdf;
        runtime_.beforePause = [this] { Push(); };
        gate_.Click([this] { logic_.OnInitDialog(); });
    }
    // The logic outlives the window and these callbacks capture this, so they are cleared to keep
    // the logic from calling into a destroyed widget.
    ~MeterTestWidget() override {
        logic_.refreshView = nullptr;
        logic_.renderReport = nullptr;
        logic_.runBeside = nullptr;
    }

  protected:
    // Escape does nothing; Enter never closes the window (in the Form box it looks
    // up the typed code).
    void reject() override {}
    // Return, Enter and Escape are dropped before QDialog's handling, which would otherwise press
    // a default button or reject.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Escape) {
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // A close request of the desktop is Exit.
    void closeEvent(QCloseEvent* event) override {
        // Once Close has set exiting_, the close goes through. Any earlier request is refused and
        // turned into Exit, which may or may not close.
        if (exiting_) {
            event->accept();
            return;
        }
        event->ignore();
        Exit();
    }

  private:
    // Wraps a handler so that, when the gate runs it, the typed fields are pulled into the logic
    // first.
    void Click(std::function<void()> handler) {
        gate_.Click([this, handler = std::move(handler)] {
            Pull();
            handler();
        });
    }

    // Does nothing while Exit is disabled. closed is read straight after gate_.Click and is true
    // only if the click ran at once and OnExit reported the screen done. Otherwise closing is left
    // to exitFinished, which is set beforehand so the logic can call it when it finishes.
    void Exit() {
        if (!logic_.ButtonEnabled(Button::Exit)) {
            return;
        }
        bool closed = false;
        logic_.exitFinished = [this] { Close(); };
        gate_.Click([&] { closed = logic_.OnExit(); });
        if (closed) {
            Close();
        }
    }
    // The port is released: the window goes.
    void Close() {
        // A second call returns at once. The gate is cleared before accepting, and exiting_ is set
        // so closeEvent lets the window go.
        if (exiting_) {
            return;
        }
        gate_.Clear();
        exiting_ = true;
        accept();
    }

    // Neither auto-default nor default, so Enter never presses it. The object name drops the
    // mnemonic: "Sto&p" becomes "Stop". Exit calls Exit directly, without Pull, while every other
    // button goes through Click to OnButton. buttons_ keeps each one so Push can enable it and
    // give it focus.
    QPushButton* AddButton(QLayout* layout, const char* text, Button button) {
        auto* push = new QPushButton(text, this);
        push->setAutoDefault(false);
        push->setDefault(false);
        push->setObjectName(QString(text).remove('&'));
        push->setToolTip(ButtonTip(button));
        layout->addWidget(push);
        buttons_[button] = push;
        if (button == Button::Exit) {
            connect(push, &QPushButton::clicked, this, [this] { Exit(); });
        } else {
            connect(push, &QPushButton::clicked, this,
                    [this, button] { Click([this, button] { logic_.OnButton(button); }); });
        }
        return push;
    }

    // A framed value box, at least 70 pixels wide, named for lookup by object name.
    QLabel* Value(const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setFrameShape(QFrame::StyledPanel);
        label->setMinimumWidth(70);
        return label;
    }

    QLineEdit* Edit(const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    }

    // Menus are made on the first use of each name, in the order MainMenu lists them. Each action
    // runs OnMenuCommand through Click and is kept in actions_ by command so Push can enable it; a
    // command listed twice keeps only its last action there.
    void BuildMenu(QVBoxLayout* layout) {
        auto* menuBar = new QMenuBar(this);
        QMap<QString, QMenu*> menus;
        for (const auto& item : MainMenu()) {
            const QString name = item.menu;
            if (!menus.contains(name)) {
                menus[name] = menuBar->addMenu(name);
            }
            auto* action = menus[name]->addAction(item.item);
            action->setObjectName(QString(item.item).remove('&'));
            const auto command = item.command;
            actions_[command] = action;
            connect(action, &QAction::triggered, this,
                    [this, command] { Click([this, command] { logic_.OnMenuCommand(command); }); });
        }
        layout->setMenuBar(menuBar);
    }

    QGroupBox* BuildSelections() {
        auto* box = new QGroupBox("Test Plan", this);
        auto* grid = new QGridLayout(box);
        group_ = new NotifyingCombo(this);
        group_->setToolTip(ButtonTip(Button::GroupBox));
        group_->setObjectName("group");
        form_ = new NotifyingCombo(this);
        form_->setToolTip(ButtonTip(Button::FormBox));
        form_->setObjectName("form");
        // The Form box takes typed codes, but NoInsert keeps typed text out of its list.
        form_->setEditable(true);
        form_->setInsertPolicy(QComboBox::NoInsert);
        calibration_ = new NotifyingCombo(this);
        calibration_->setToolTip(ButtonTip(Button::CalibrationBox));
        calibration_->setObjectName("calibration");
        for (auto* combo : {group_, form_, calibration_}) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(16);
        }
        grid->addWidget(new QLabel("Group", this), 0, 0);
        grid->addWidget(group_, 0, 1);
        grid->addWidget(new QLabel("Form", this), 1, 0);
        grid->addWidget(form_, 1, 1);
        grid->addWidget(new QLabel("Calibration Factor", this), 2, 0);
        grid->addWidget(calibration_, 2, 1);
        volts_ = Value("volts");
        amps_ = Value("amps");
        kh_ = Value("kh");
        grid->addWidget(new QLabel("Volts", this), 0, 2);
        grid->addWidget(volts_, 0, 3);
        grid->addWidget(new QLabel("Amps", this), 1, 2);
        grid->addWidget(amps_, 1, 3);
        grid->addWidget(new QLabel("K(h)", this), 2, 2);
        grid->addWidget(kh_, 2, 3);

        // activated fires only on the user's choice, not on SetCombo's changes in Push. The text
        // is read at the moment of choice and handed to the handler.
        connect(group_, &QComboBox::activated, this, [this](int) {
            const auto text = group_->currentText().toStdString();
            Click([this, text] { logic_.OnGroupSelected(text); });
        });
        // Opening and closing the Form list each reach the logic; the Calibration box below
        // reports only its opening.
        form_->opening = [this] { Click([this] { logic_.OnFormDropDown(); }); };
        form_->closed = [this] { Click([this] { logic_.OnFormCloseUp(); }); };
        connect(form_, &QComboBox::activated, this, [this](int) {
            const auto text = form_->currentText().toStdString();
            Click([this, text] { logic_.OnFormSelected(text); });
        });
        // The filter catches Enter in the typed field; eventFilter handles it.
        form_->lineEdit()->installEventFilter(this);
        // Only a focus loss reaches OnFormFocusLost: the hasFocus check drops editingFinished
        // raised while the field keeps focus.
        connect(form_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            if (!form_->lineEdit()->hasFocus()) {
                const auto text = form_->currentText().toStdString();
                Click([this, text] { logic_.OnFormFocusLost(text); });
            }
        });
        calibration_->opening = [this] { Click([this] { logic_.OnCalibrationDropDown(); }); };
        connect(calibration_, &QComboBox::activated, this, [this](int) {
            const auto text = calibration_->currentText().toStdString();
            Click([this, text] { logic_.OnCalibrationSelected(text); });
        });
        return box;
    }

    QGroupBox* BuildMeter() {
        auto* box = new QGroupBox("Meter", this);
        auto* grid = new QGridLayout(box);
        meterId_ = Edit("meterId");
        secondaryId_ = Edit("secondaryId");
        registerAsFound_ = Edit("registerAsFound");
        registerAsLeft_ = Edit("registerAsLeft");
        grid->addWidget(new QLabel("Meter ID", this), 0, 0);
        grid->addWidget(meterId_, 0, 1);
        grid->addWidget(new QLabel("Secondary ID", this), 1, 0);
        grid->addWidget(secondaryId_, 1, 1);
        grid->addWidget(new QLabel("Register As Found", this), 2, 0);
        grid->addWidget(registerAsFound_, 2, 1);
        grid->addWidget(new QLabel("Register As Left", this), 3, 0);
        grid->addWidget(registerAsLeft_, 3, 1);
        // A short bar code's further identification, shown while it is held.
        furtherIdLabel_ = new QLabel("Further ID", this);
        furtherId_ = Value("furtherId");
        grid->addWidget(furtherIdLabel_, 4, 0);
        grid->addWidget(furtherId_, 4, 1);
        return box;
    }

    QGroupBox* BuildPhases() {
        auto* box = new QGroupBox("Selected Test", this);
        auto* grid = new QGridLayout(box);
        // Row 0 holds the four headings. Rows 1 to 3 each hold a phase label and its four values,
        // all named "grid".
        const char* headings[] = {"Volts", "V Angle", "Amps", "A Angle"};
        for (int c = 0; c < 4; ++c) {
            grid->addWidget(new QLabel(headings[c], this), 0, c + 1);
        }
        for (int p = 0; p < 3; ++p) {
            phaseLabels_[p] = new QLabel(this);
            grid->addWidget(phaseLabels_[p], p + 1, 0);
            for (int c = 0; c < 4; ++c) {
                grid_[p][c] = Value("grid");
                grid->addWidget(grid_[p][c], p + 1, c + 1);
            }
        }
        phaseSeq_ = Value("phaseSeq");
        grid->addWidget(new QLabel("Phase Seq", this), 4, 0);
        grid->addWidget(phaseSeq_, 4, 1);
        // What the test set applies, at a glance.
        grid->addWidget(glance_.Phasors(), 0, 5, 5, 1);
        // The phasor panel spans rows 0 to 4 of column 5, and the stretch gives it whatever width
        // is left over.
        grid->setColumnStretch(5, 1);
        return box;
    }

    QGroupBox* BuildReadings() {
        auto* box = new QGroupBox("Test Set", this);
        auto* grid = new QGridLayout(box);
        measured_ = Value("measuredEnergy");
        ideal_ = Value("idealEnergy");
        revCount_ = Value("revCount");
        revTotal_ = Value("revTotal");
        revLabel_ = new QLabel(this);
        status_ = new QLabel(this);
        status_->setObjectName("status");
        status_->setAlignment(Qt::AlignCenter);
        status_->setMinimumHeight(40);
        status_->setFrameShape(QFrame::StyledPanel);
        progress_ = new QProgressBar(this);
        grid->addWidget(new QLabel("Measured Energy", this), 0, 0);
        grid->addWidget(measured_, 0, 1, 1, 3);
        grid->addWidget(new QLabel("Ideal Energy", this), 1, 0);
        grid->addWidget(ideal_, 1, 1, 1, 3);
        grid->addWidget(revLabel_, 2, 0);
        grid->addWidget(revCount_, 2, 1);
        grid->addWidget(new QLabel("of", this), 2, 2);
        grid->addWidget(revTotal_, 2, 3);
        revUnit_ = new QLabel(this);
        revUnit_->setObjectName("revUnit");
        grid->addWidget(revUnit_, 2, 4);
        // Status and progress span columns 0 to 3 beneath the energy and revolution rows.
        grid->addWidget(status_, 3, 0, 1, 4);
        grid->addWidget(progress_, 4, 0, 1, 4);
        // Always in sight: whether the test set's outputs are live.
        outputs_ = new QLabel(this);
        outputs_->setObjectName("outputsOn");
        outputs_->setAlignment(Qt::AlignCenter);
        grid->addWidget(outputs_, 5, 0, 1, 4);
        // The meter's overall verdict after a run.
        grid->addWidget(glance_.Verdict(), 6, 0, 1, 4);
        // The plan's place or countdown sits under the verdict; GlanceWidgets hides either one
        // while it is empty.
        grid->addWidget(glance_.PlanProgress(), 7, 0, 1, 4);
        return box;
    }

    QTreeWidget* BuildResults() {
        results_ = new QTreeWidget(this);
        results_->setToolTip(ButtonTip(Button::ResultsList));
        results_->setObjectName("results");
        // A flat list; uniform row heights let Qt skip measuring each row when the list holds many
        // results.
        results_->setRootIsDecorated(false);
        results_->setUniformRowHeights(true);
        results_->setHeaderLabels({"No.", "Type", "Energy", "Element", "Load", "Revs", "AsFound",
                                   "Previous", "AsLeft", "P-F"});
        results_->header()->setSectionResizeMode(QHeaderView::Stretch);
        results_->setTextElideMode(Qt::ElideRight);
        results_->setMinimumHeight(160);
        // This also fires when PushRows sets the current item. pushing_ drops those calls, so only
        // the operator's choices reach OnRowSelected, and a cleared selection is ignored.
        connect(results_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (pushing_ || item == nullptr) {
                return;
            }
            const int row = results_->indexOfTopLevelItem(item);
            Click([this, row] { logic_.OnRowSelected(row); });
        });
        return results_;
    }

    QGroupBox* BuildFigures() {
        auto* box = new QGroupBox("Results", this);
        auto* grid = new QGridLayout(box);
        // Figures fill three rows, then move to the next pair of columns: entry i goes to row i %
        // 3 and column (i / 3) * 2. So Angle (i = 3) lands in row 0, columns 2 and 3. Each value
        // is named after its label text, colon included.
        const std::pair<const char*, QLabel**> figures[] = {{"Weighted Avgs:", &weighted_},
                                                            {"FL Balance", &flBalance_},
                                                            {"PF Balance", &pfBalance_},
                                                            {"Angle", &angle_},
                                                            {"Watts", &watts_},
                                                            {"Vars", &vars_}};
        int i = 0;
        for (const auto& [label, field] : figures) {
            *field = Value(label);
            grid->addWidget(new QLabel(label, this), i % 3, (i / 3) * 2);
            grid->addWidget(*field, i % 3, (i / 3) * 2 + 1);
            ++i;
        }
        return box;
    }

    QGroupBox* BuildStatistics() {
        auto* box = new QGroupBox("Statistics", this);
        auto* grid = new QGridLayout(box);
        // Two heading columns sit over three rows, each of a label, two values and a marker in
        // column 3; all the texts come from Push.
        for (int c = 0; c < 2; ++c) {
            statHeadings_[c] = new QLabel(this);
            grid->addWidget(statHeadings_[c], 0, c + 1);
        }
        for (int r = 0; r < 3; ++r) {
            statLabels_[r] = new QLabel(this);
            grid->addWidget(statLabels_[r], r + 1, 0);
            for (int c = 0; c < 2; ++c) {
                stats_[r][c] = Value("stat");
                grid->addWidget(stats_[r][c], r + 1, c + 1);
            }
            statMarkers_[r] = new QLabel(this);
            grid->addWidget(statMarkers_[r], r + 1, 3);
        }
        return box;
    }

    void Build() {
        auto* layout = new QVBoxLayout(this);
        BuildMenu(layout);

        auto* top = new QHBoxLayout;
        // Stretch factors share the width 3:2:2 across the top row and 2:1:2 across the middle;
        // the results list below takes the spare height.
        top->addWidget(BuildSelections(), 3);
        top->addWidget(BuildMeter(), 2);
        top->addWidget(BuildReadings(), 2);
        layout->addLayout(top);

        auto* middle = new QHBoxLayout;
        middle->addWidget(BuildPhases(), 2);
        middle->addWidget(BuildStatistics(), 1);
        middle->addWidget(BuildFigures(), 2);
        layout->addLayout(middle);

        layout->addWidget(BuildResults(), 1);

        auto* runButtons = new QHBoxLayout;
        // The order of these calls is the order the buttons appear on screen.
        AddButton(runButtons, "&Start", Button::Start);
        AddButton(runButtons, "Sto&p", Button::Stop);
        AddButton(runButtons, "&Loop", Button::Loop);
        AddButton(runButtons, "C&ycle", Button::Cycle);
        AddButton(runButtons, "&Volts On", Button::VoltsOnOff);
        AddButton(runButtons, "Store &Results", Button::StoreResults);
        AddButton(runButtons, "As &Left", Button::AsLeft);
        AddButton(runButtons, "Repor&t", Button::Report);
        AddButton(runButtons, "&B", Button::B);
        AddButton(runButtons, "R&eset", Button::Reset);
        AddButton(runButtons, "&Clear", Button::Clear);
        AddButton(runButtons, "VI", Button::ViStats);
        layout->addLayout(runButtons);

        auto* bottom = new QHBoxLayout;
        AddButton(bottom, "&Nameplate", Button::Nameplate);
        AddButton(bottom, "&Misc", Button::Misc);
        AddButton(bottom, "Meter&Plan", Button::MeterPlan);
        AddButton(bottom, "&User", Button::User);
        AddButton(bottom, "Calibr&ation", Button::Calibration);
        AddButton(bottom, "Err&or Curve", Button::ErrorCurve);
        percentError_ = new QCheckBox("Percent Error", this);
        percentError_->setToolTip(ButtonTip(Button::PercentError));
        percentError_->setObjectName("percentError");
        // toggled also fires on setChecked from Push, and pushing_ keeps those calls from reaching
        // the logic.
        connect(percentError_, &QCheckBox::toggled, this, [this](bool checked) {
            if (!pushing_) {
                Click([this, checked] { logic_.OnPercentErrorChanged(checked); });
            }
        });
        bottom->addWidget(percentError_);
        bottom->addStretch();
        operator_ = new QLabel(this);
        operator_->setObjectName("operator");
        bottom->addWidget(operator_);
        AddButton(bottom, "E&xit", Button::Exit);
        layout->addLayout(bottom);
        resize(1180, 760);
    }

    // The operator's typing, into the logic before each handler.
    void Pull() {
        // Only the four meter fields and the typed form text are copied; the group and calibration
        // choices reach the logic through their own handlers.
        auto& c = logic_.controls;
        c.meterId = meterId_->text().toStdString();
        c.secondaryId = secondaryId_->text().toStdString();
        c.registerAsFound = registerAsFound_->text().toStdString();
        c.registerAsLeft = registerAsLeft_->text().toStdString();
        c.plan = form_->currentText().toStdString();
    }

    // Replaces the items only when they differ, so an unchanged list keeps its state. The current
    // text is then selected if listed, typed into an editable box if not, and otherwise shown as
    // placeholder over an empty choice. For example, a calibration list of "A" and "B" with
    // current "C" shows blank with "C" greyed.
    static void SetCombo(QComboBox* combo, const std::vector<std::string>& items,
                         const std::string& current) {
        QStringList list;
        for (const auto& item : items) {
            list << Q(item);
        }
        QStringList present;
        for (int i = 0; i < combo->count(); ++i) {
            present << combo->itemText(i);
        }
        if (present != list) {
            combo->clear();
            combo->addItems(list);
        }
        const int index = combo->findText(Q(current));
        if (index >= 0) {
            combo->setCurrentIndex(index);
        } else if (combo->isEditable()) {
            combo->setEditText(Q(current));
        } else {
            combo->setCurrentIndex(-1);
            combo->setPlaceholderText(Q(current));
        }
    }

    // Writes only on change, since QLineEdit::setText moves the cursor and clears undo even for
    // the same text.
    static void SetText(QLineEdit* edit, const std::string& text) {
        if (edit->text() != Q(text)) {
            edit->setText(Q(text));
        }
    }

    // The logic's state, onto the window.
    void Push() {
        // Held for the whole redraw: setChecked, setCurrentItem and similar calls emit signals
        // whose handlers check pushing_ and drop them.
        pushing_ = true;
        const auto& c = logic_.controls;
        setWindowTitle(Q(c.caption));
        operator_->setText(Q(c.operatorText));
        SetCombo(group_, c.groups, c.group);
        SetCombo(form_, c.plans, c.plan);
        SetCombo(calibration_, c.calibrations, c.calibration);
        SetText(meterId_, c.meterId);
        SetText(secondaryId_, c.secondaryId);
        SetText(registerAsFound_, c.registerAsFound);
        SetText(registerAsLeft_, c.registerAsLeft);
        volts_->setText(Q(c.volts));
        amps_->setText(Q(c.amps));
        kh_->setText(Q(c.kh));
        for (int p = 0; p < 3; ++p) {
            phaseLabels_[p]->setText(Q(c.phaseLabels[p]));
            for (int col = 0; col < 4; ++col) {
                grid_[p][col]->setText(Q(c.grid[p][col]));
            }
        }
        phaseSeq_->setText(Q(c.phaseSeq));
        measured_->setText(Q(c.measuredEnergy));
        ideal_->setText(Q(c.idealEnergy));
        revLabel_->setText(Q(c.revLabel));
        revUnit_->setText(Q(c.revUnit));
        glance_.Show(c, logic_.OutputsOn());
        furtherId_->setText(Q(c.furtherId));
        furtherIdLabel_->setVisible(!c.furtherId.empty());
        furtherId_->setVisible(!c.furtherId.empty());
        revCount_->setText(Q(c.revCount));
        revTotal_->setText(Q(c.revTotal));
        // The end-of-test picture: a passed meter in green, in place of the status.
        status_->setText(c.passPicture ? QString("PASS") : Q(c.status));
        // The helper skips the call when the sheet is unchanged, so the status is not restyled on
        // every redraw.
        SetStyleSheet(*status_, c.passPicture ? "QLabel { background: #1a8f2e; color: white; "
                                                "font-size: 20pt; font-weight: bold; }"
                                              : "");
        // Percent Error is hidden while the pass picture is shown.
        percentError_->setVisible(!c.passPicture);
        progress_->setValue(c.progress);
        weighted_->setText(Q(c.weightedAvgs));
        flBalance_->setText(Q(c.flBalance));
        pfBalance_->setText(Q(c.pfBalance));
        angle_->setText(Q(c.angle));
        watts_->setText(Q(c.watts));
        vars_->setText(Q(c.vars));
        for (int i = 0; i < 2; ++i) {
            statHeadings_[i]->setText(Q(c.statHeadings[i]));
        }
        for (int r = 0; r < 3; ++r) {
            statLabels_[r]->setText(Q(c.statLabels[r]));
            statMarkers_[r]->setText(Q(c.statMarkers[r]));
            for (int col = 0; col < 2; ++col) {
                stats_[r][col]->setText(Q(c.stats[r][col]));
            }
        }
        buttons_[Button::ViStats]->setText(Q(c.viStatsText));
        buttons_[Button::VoltsOnOff]->setText(Q(c.voltsButtonText));
        // The outputs label is restyled on each redraw: red and bold while the outputs are live,
        // grey otherwise.
        const bool live = logic_.OutputsOn();
        outputs_->setText(live ? "OUTPUTS ON" : "Outputs off");
        outputs_->setStyleSheet(live ? "QLabel { background: #c62828; color: white; "
                                       "font-weight: bold; }"
                                     : "QLabel { color: gray; }");
        percentError_->setChecked(c.percentError);
        // Rows come first, then enabling: each button, box and menu action, and the results list,
        // follow ButtonEnabled and MenuEnabled.
        PushRows();
        for (auto& [button, push] : buttons_) {
            push->setEnabled(logic_.ButtonEnabled(button));
        }
        results_->setEnabled(logic_.ButtonEnabled(Button::ResultsList));
        group_->setEnabled(logic_.ButtonEnabled(Button::GroupBox));
        form_->setEnabled(logic_.ButtonEnabled(Button::FormBox));
        calibration_->setEnabled(logic_.ButtonEnabled(Button::CalibrationBox));
        percentError_->setEnabled(logic_.ButtonEnabled(Button::PercentError));
        for (auto& [command, action] : actions_) {
            action->setEnabled(logic_.MenuEnabled(command));
        }
        // Focus moves only when the logic's chosen button is enabled and differs from the one last
        // given focus. Repeated redraws therefore do not pull focus back from where the operator
        // put it.
        if (auto* focus = buttons_[c.focus];
            focus != nullptr && focus->isEnabled() && focus != lastFocus_) {
            focus->setFocus();
            lastFocus_ = focus;
        }
        pushing_ = false;
    }

    // Each row shows its text split at the tabs; the text itself is never changed.
    void PushRows() {
        const auto& rows = logic_.controls.rows;
        // Surplus items are deleted from the end and missing ones appended below; with 5 items and
        // 3 rows, items 4 and 3 go.
        while (results_->topLevelItemCount() > static_cast<int>(rows.size())) {
            delete results_->takeTopLevelItem(results_->topLevelItemCount() - 1);
        }
        const QColor rowColour(0, 0, 144);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* item = results_->topLevelItem(static_cast<int>(i));
            if (item == nullptr) {
                item = new QTreeWidgetItem(results_);
            }
            // The row's raw text is kept in column 0's UserRole. An unchanged row is skipped, so
            // only new or changed rows are parsed and redrawn.
            if (item->data(0, Qt::UserRole).toString() == Q(rows[i])) {
                continue;
            }
            item->setData(0, Qt::UserRole, Q(rows[i]));
            const auto columns = ParseRow(rows[i]);
            // All ten columns get the row colour first, which also undoes an earlier verdict or
            // capped colour on a reused item.
            for (int col = 0; col < 10; ++col) {
                item->setText(col, Q(columns.text[static_cast<std::size_t>(col)]));
                item->setForeground(col, rowColour);
            }
            // Verdicts at a glance: FAIL in red, PASS in green; a capped result
            // (no usable reading) in amber, with a word on it.
            const auto& passFail = columns[ResultColumns::kPassFail];
            QFont verdictFont = item->font(ResultColumns::kPassFail);
            // Bold is set or cleared on every redraw of the row, so a row that stops failing loses
            // it.
            verdictFont.setBold(passFail == "FAIL");
            item->setFont(ResultColumns::kPassFail, verdictFont);
            if (passFail == "FAIL") {
                item->setForeground(ResultColumns::kPassFail, QColor(200, 0, 0));
            } else if (passFail == "PASS") {
                item->setForeground(ResultColumns::kPassFail, QColor(0, 128, 0));
            }
            const bool capped = CappedResult(columns[ResultColumns::kAsLeft]);
            // The tooltip is written either way, so a reused item drops an old one.
            item->setToolTip(ResultColumns::kAsLeft,
                             capped ? "No usable reading: the result is capped at 999.990" : "");
            if (capped) {
                item->setForeground(ResultColumns::kAsLeft, QColor(200, 120, 0));
            }
        }
        // A negative selection clears the current item. PushRows runs inside Push, so the
        // resulting currentItemChanged is dropped.
        const int selected = logic_.controls.selected;
        results_->setCurrentItem(selected >= 0 ? results_->topLevelItem(selected) : nullptr);
    }

    // Enter in the Form box's typed field is sent to OnFormEnter with the text as typed, and the
    // key is swallowed; other keys and objects go on to QDialog.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (form_ != nullptr && watched == form_->lineEdit() && event->type() == QEvent::KeyPress) {
            const auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                const std::string typed = form_->currentText().toStdString();
                Click([this, typed] { logic_.OnFormEnter(typed); });
                return true;  // swallowed: Enter never closes the window
            }
        }
        return QDialog::eventFilter(watched, event);
    }

    CMeterTestDlg& logic_;
    // gate_ must come before runtime_ and link_, because both are built on it.
    EventGate gate_;
    QtScreenRuntime runtime_;
    SystemClock clock_;
    CommPortLink link_;  // after the runtime: gone before its posted calls are
    // Set by Push for the length of a redraw.
    bool pushing_ = false;
    bool exiting_ = false;

    std::map<Button, QPushButton*> buttons_;
    std::map<MenuCommand, QAction*> actions_;
    // The button Push last gave focus, compared so focus is set only when the target changes.
    QWidget* lastFocus_ = nullptr;
    NotifyingCombo* group_ = nullptr;
    NotifyingCombo* form_ = nullptr;
    NotifyingCombo* calibration_ = nullptr;
    QLineEdit *meterId_, *secondaryId_, *registerAsFound_, *registerAsLeft_;
    QLabel *volts_, *amps_, *kh_;
    QLabel* grid_[3][4];
    QLabel* phaseLabels_[3];
    QLabel* phaseSeq_;
    QLabel *measured_, *ideal_, *revCount_, *revTotal_, *revLabel_, *status_, *outputs_;
    QLabel *revUnit_, *furtherId_, *furtherIdLabel_;
    // Made with this as parent before the constructor body runs, so Build can place its widgets.
    GlanceWidgets glance_{this};
    QProgressBar* progress_;
    QTreeWidget* results_ = nullptr;
    QLabel *weighted_, *flBalance_, *pfBalance_, *angle_, *watts_, *vars_;
    QLabel* statHeadings_[2];
    QLabel* statLabels_[3];
    QLabel* stats_[3][2];
    QLabel* statMarkers_[3];
    QCheckBox* percentError_;
    QLabel* operator_;
};

}  // namespace

// Runs the window modally. It returns true only when the window ended through Close, since Escape
// does nothing and Close is the only place here that accepts.
bool ExecMeterTest(CMeterTestDlg& logic, QWidget* parent) {
    MeterTestWidget window(logic, parent);
    return window.exec() == QDialog::Accepted;
}

}  // namespace tarvex
