/*
 * Builds the modal window that edits a meter test plan's subtests over a CMeterTestPlanDlg. The
 * left tree lists the logic's rows. On the right, radio groups pick the test type, energy unit,
 * element, rotation and load; a grid holds per-phase angles and magnitudes; and a stacked page
 * holds the settings of the chosen test type. Every edit goes through Run: Take copies all widgets
 * into the logic, the handler runs, and Show rebuilds the tree and sets each control's check and
 * enable state from the logic's choice, allowed and Editable. The settings pages' text fields are
 * paired with logic strings in texts_, so Take and Show move them all in one loop.
 */
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "plans/CMeterTestPlanDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

using P = CMeterTestPlanDlg;

class MeterTestPlanWidget : public QDialog {
  public:
    MeterTestPlanWidget(P& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Meter Test Plan");
        list_ = new QTreeWidget(this);
        list_->setObjectName("subtests");
        list_->setHeaderLabels({"#", "Type", "Energy", "Element", "Load", "Revs", "Rotation"});
        list_->setRootIsDecorated(false);
        list_->setMinimumWidth(520);
        list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Show clears and refills the tree, which changes the current item; showing_ keeps that
        // from calling OnRowSelected. When there is no current item, the index passed is -1.
        connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
            if (!showing_) {
                Run([&] {
                    logic_.OnRowSelected(list_->indexOfTopLevelItem(list_->currentItem()));
                });
            }
        });

        const char* titles[P::kGroupCount] = {"Test Type", "Energy Unit", "Meter Element",
                                              "Phase Rotation", "Load"};
        auto* choices = new QHBoxLayout;
        for (int g = 0; g < P::kGroupCount; ++g) {
            auto* box = new QGroupBox(titles[g], this);
            auto* column = new QVBoxLayout(box);
            // Ids count from 0 in the order P::Choices lists the group's texts, and these are the
            // ids that choice and allowed are indexed by.
            groups_[g] = new QButtonGroup(this);
            groups_[g]->setExclusive(false);  // the logic decides what is checked
            int id = 0;
            for (const char* text : P::Choices(static_cast<P::Group>(g))) {
                auto* radio = new QRadioButton(text, box);
                // With exclusivity off, a click can leave two buttons checked or uncheck the
                // clicked one, until Show checks exactly the button whose id equals the logic's
                // choice.
                radio->setAutoExclusive(false);
                column->addWidget(radio);
                groups_[g]->addButton(radio, id++);
            }
            column->addStretch();
            choices->addWidget(box);
            // g is captured by value, so each group reports its own index along with the clicked
            // id.
            connect(groups_[g], &QButtonGroup::idClicked, this, [this, g](int clicked) {
                Run([&] { logic_.OnChoice(static_cast<P::Group>(g), clicked); });
            });
        }

        auto* source = new QGroupBox("Source Phase Parameters", this);
        auto* grid = new QGridLayout(source);
        const char* headings[4] = {"V Angle", "Volts", "A Angle", "Amps"};
        for (int q = 0; q < 4; ++q) {
            grid->addWidget(new QLabel(headings[q], source), 0, q + 1);
        }
        const char* phases[3] = {"A", "B", "C"};
        for (int p = 0; p < 3; ++p) {
            grid->addWidget(new QLabel(phases[p], source), p + 1, 0);
            for (int q = 0; q < 4; ++q) {
                auto* edit = new QLineEdit(source);
                edit->setMaximumWidth(90);
                // Cells are stored heading-major as phases_[q * 3 + p], so Volts on phase C is 1 *
                // 3 + 2 = 5.
                phases_[q * 3 + p] = edit;
                grid->addWidget(edit, p + 1, q + 1);
            }
        }
        revs_ = new QLineEdit(this);
        revs_->setObjectName("revs");
        unit_ = new QLabel(this);
        auto* count = new QHBoxLayout;
        count->addWidget(new QLabel("Revs", source));
        count->addWidget(revs_);
        count->addWidget(unit_);
        count->addStretch();
        // The Revs row spans all five grid columns below the three phase rows.
        grid->addLayout(count, 4, 0, 1, 5);
        revs_->setMaximumWidth(90);

        // The plan-level settings of the selected test type.
        lower_ = new QStackedWidget(this);
        // Pages are added in the order disk, KYZ, demand, empty. Show uses the chosen test-type id
        // as the page index.
        auto* disk = new QWidget(lower_);
        auto* diskForm = new QFormLayout(disk);
        flags_ = new QLineEdit(disk);
        flags_->setObjectName("flagsPerRev");
        diskForm->addRow("Flags per Rev", flags_);
        lower_->addWidget(disk);

        auto* kyz = new QWidget(lower_);
        auto* kyzForm = new QFormLayout(kyz);
        source_ = new QComboBox(kyz);
        // With "(none)" at index 0, "Channel 2" sits at index 3, and pulseSource takes the index
        // as it is.
        source_->addItem("(none)");
        source_->addItems({"Channel 0 or Socket", "Channel 1 or Banana", "Channel 2", "Channel 3",
                           "Channel 4", "Channel 5", "Channel 6", "Channel 7"});
        pulseType_ = new QComboBox(kyz);
        pulseType_->addItems({"KYZ (form C)", "KY (form A)"});
        constant_ = new QComboBox(kyz);
        constant_->addItems({"(none)", "K(e)", "M(p)", "Pulse/Rev"});
        // activated fires only on a user pick, so Show setting the index does not start Run again.
        connect(constant_, &QComboBox::activated, this,
                [this](int index) { Run([&] { logic_.OnPulseConstant(index); }); });
        kyzForm->addRow("Pulse Source", source_);
        kyzForm->addRow("Pulse Type", pulseType_);
        kyzForm->addRow("Pulse Constant", constant_);
        // The five strings and the five labels below are paired by index, each through Text.
        std::string* kyzTexts[] = {&logic_.pulseConstantValue, &logic_.kyzManufacturer,
                                   &logic_.kyzTypeModel, &logic_.kyzSerial, &logic_.kyzComment};
        const char* kyzLabels[] = {"Value",
                                   "Manufacturer:", "Type or Model:", "Serial Number:", "Comment:"};
        for (int i = 0; i < 5; ++i) {
            kyzForm->addRow(kyzLabels[i], Text(kyz, kyzTexts[i]));
        }
        lower_->addWidget(kyz);

        auto* demand = new QWidget(lower_);
        auto* demandForm = new QFormLayout(demand);
        units_ = new QComboBox(demand);
        units_->addItems({"(none)", "Min", "Sec", "Revs", "WH"});
        connect(units_, &QComboBox::activated, this,
                [this](int index) { Run([&] { logic_.OnDemandUnits(index); }); });
        demandForm->addRow("Demand Units", units_);
        std::string* demandTexts[] = {
            &logic_.mfrType,     &logic_.fullScale,      &logic_.scale,
            &logic_.registerMfr, &logic_.demandInterval, &logic_.registerConstant,
            &logic_.dialReading, &logic_.demandSerial,   &logic_.demandComment};
        const char* demandLabels[] = {
            "Mfr. Type or Model:",    "Full Scale Value:", "Scale Class:",
            "Register Manufacturer:", "Demand Interval:",  "Register Constant K(r):",
            "Dial Reading - KW:",     "Serial Number:",    "Comment:"};
        for (int i = 0; i < 9; ++i) {
            demandForm->addRow(demandLabels[i], Text(demand, demandTexts[i]));
        }
        lower_->addWidget(demand);
        lower_->addWidget(new QWidget(lower_));  // a reference test has no settings

        // The limit sets are loaded once, after OnInitDialog; Show does not refill them.
        limits_ = new QComboBox(this);
        limits_->setObjectName("limitSet");

        // The connections below address the buttons by their position in this array, so reordering
        // the texts changes which handler each button runs.
        const char* buttonTexts[] = {"Add &Up", "Add &Down", "U&pdate",
                                     "D&elete", "&Help",     "E&xit"};
        auto* buttons = new QHBoxLayout;
        std::vector<QPushButton*> pushes;
        for (const char* text : buttonTexts) {
            auto* push = new QPushButton(text, this);
            push->setObjectName(QString(text).remove('&'));
            push->setAutoDefault(false);
            buttons->addWidget(push);
            pushes.push_back(push);
        }
        connect(pushes[0], &QPushButton::clicked, this, [this] { Run([&] { logic_.OnAddUp(); }); });
        connect(pushes[1], &QPushButton::clicked, this,
                [this] { Run([&] { logic_.OnAddDown(); }); });
        connect(pushes[2], &QPushButton::clicked, this,
                [this] { Run([&] { logic_.OnUpdate(); }); });
        connect(pushes[3], &QPushButton::clicked, this,
                [this] { Run([&] { logic_.OnDelete(); }); });
        // Help and Exit bypass Run, and Exit accepts without taking the fields.
        connect(pushes[4], &QPushButton::clicked, this, [this] { logic_.OnHelp(); });
        connect(pushes[5], &QPushButton::clicked, this, &QDialog::accept);
        // Only these four are disabled when the plan is not editable; Help and Exit stay usable.
        editing_ = {pushes[0], pushes[1], pushes[2], pushes[3]};

        auto* right = new QVBoxLayout;
        right->addLayout(choices);
        right->addWidget(source);
        auto* settings = new QGroupBox("Plan settings", this);
        auto* settingsLayout = new QVBoxLayout(settings);
        // The demand register's ten fields scroll rather than push the buttons
        // below a laptop's screen.
        // Only the page shown counts for the size: a disk plan's one field shows
        // without a scroll bar.
        connect(lower_, &QStackedWidget::currentChanged, this,
                [this](int shown) { FitPage(shown); });
        // FitPage(0) sets the size policies for the first page before any currentChanged has
        // fired.
        FitPage(0);
        auto* scroll = new QScrollArea(settings);
        scroll->setWidget(lower_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(140);
        settingsLayout->addWidget(scroll, 1);
        auto* limitsRow = new QFormLayout;
        limitsRow->addRow("Select Limits Set", limits_);
        settingsLayout->addLayout(limitsRow);
        right->addWidget(settings);
        auto* top = new QHBoxLayout;
        top->addWidget(list_, 1);
        top->addLayout(right);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addLayout(buttons);

        logic_.OnInitDialog();
        for (const auto& set : logic_.limitSets) {
            limits_->addItem(Q(set));
        }
        Show();
    }

  private:
    // A QStackedWidget sizes itself to its largest page. Ignored on the hidden pages leaves only
    // the shown page in the size hint, and adjustSize applies it.
    void FitPage(int shown) {
        for (int i = 0; i < lower_->count(); ++i) {
            const auto policy = i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            lower_->widget(i)->setSizePolicy(policy, policy);
        }
        lower_->adjustSize();
    }
    // Creates an edit and records it with its target string, so Take and Show can copy between
    // them.
    QLineEdit* Text(QWidget* parent, std::string* target) {
        auto* edit = new QLineEdit(parent);
        texts_.push_back({edit, target});
        return edit;
    }

    // Take, handler, Show: the logic sees every widget as edited, and the window then shows what
    // the handler changed.
    void Run(const std::function<void()>& handler) {
        Take();
        handler();
        Show();
    }

    // A group with no checked button gives -1; with several checked, the last in buttons() order
    // wins.
    void Take() {
        for (int g = 0; g < P::kGroupCount; ++g) {
            logic_.choice[static_cast<size_t>(g)] = -1;
            for (auto* button : groups_[g]->buttons()) {
                if (button->isChecked()) {
                    logic_.choice[static_cast<size_t>(g)] = groups_[g]->id(button);
                }
            }
        }
        logic_.revs = revs_->text().toStdString();
        for (int i = 0; i < P::kPhaseCount; ++i) {
            logic_.phases[static_cast<size_t>(i)] = phases_[i]->text().toStdString();
        }
        logic_.flagsPerRev = flags_->text().toStdString();
        // The combos hand over indices: pulse source and constant have "(none)" at 0, and
        // pulseTypeKy is true for "KY (form A)" at index 1.
        logic_.pulseSource = source_->currentIndex();
        logic_.pulseTypeKy = pulseType_->currentIndex() == 1;
        logic_.pulseConstant = constant_->currentIndex();
        logic_.demandUnits = units_->currentIndex();
        for (const auto& [edit, target] : texts_) {
            *target = edit->text().toStdString();
        }
        logic_.limitSet = limits_->currentText().toStdString();
    }

    void Show() {
        showing_ = true;
        const bool editable = logic_.Editable();
        list_->clear();
        for (const auto& row : logic_.rows) {
            QStringList columns;
            // Empty parts are skipped, so a row "1\t\tWH" gives the two columns "1" and "WH".
            for (const auto& part : Q(row).split('\t')) {
                if (!part.isEmpty()) {
                    columns << part;
                }
            }
            list_->addTopLevelItem(new QTreeWidgetItem(columns));
        }
        // A selected index outside the refilled rows leaves the tree with no current item.
        if (logic_.selected >= 0 && logic_.selected < list_->topLevelItemCount()) {
            list_->setCurrentItem(list_->topLevelItem(logic_.selected));
        }
        for (int g = 0; g < P::kGroupCount; ++g) {
            for (auto* button : groups_[g]->buttons()) {
                const int id = groups_[g]->id(button);
                button->setChecked(id == logic_.choice[static_cast<size_t>(g)]);
                const auto& allowed = logic_.allowed[static_cast<size_t>(g)];
                // A button is enabled only when the plan is editable and allowed has a true entry
                // for its id; ids past the end of allowed stay disabled.
                button->setEnabled(editable && id < static_cast<int>(allowed.size()) &&
                                   allowed[static_cast<size_t>(id)]);
            }
        }
        revs_->setText(Q(logic_.revs));
        revs_->setEnabled(editable);
        unit_->setText(Q(logic_.countUnit));
        for (int i = 0; i < P::kPhaseCount; ++i) {
            phases_[i]->setText(Q(logic_.phases[static_cast<size_t>(i)]));
            // Each phase cell also needs its own phaseEditable flag to be enabled.
            phases_[i]->setEnabled(editable && logic_.phaseEditable[static_cast<size_t>(i)]);
        }
        flags_->setText(Q(logic_.flagsPerRev));
        source_->setCurrentIndex(logic_.pulseSource);
        pulseType_->setCurrentIndex(logic_.pulseTypeKy ? 1 : 0);
        constant_->setCurrentIndex(logic_.pulseConstant);
        units_->setCurrentIndex(logic_.demandUnits);
        for (const auto& [edit, target] : texts_) {
            edit->setText(Q(*target));
        }
        // The test-type choice picks the settings page; -1, no type chosen, shows page 3, which
        // has no fields.
        lower_->setCurrentIndex(logic_.choice[P::kTestType] < 0 ? 3 : logic_.choice[P::kTestType]);
        lower_->setEnabled(editable);
        // On this non-editable combo, setCurrentText selects the set with that name and leaves the
        // selection as it was when the name is not listed.
        limits_->setCurrentText(Q(logic_.limitSet));
        limits_->setEnabled(editable);
        for (auto* push : editing_) {
            push->setEnabled(editable);
        }
        showing_ = false;
    }

    P& logic_;
    QTreeWidget* list_;
    QButtonGroup* groups_[P::kGroupCount];
    QLineEdit* phases_[P::kPhaseCount];
    QLineEdit *revs_, *flags_;
    QLabel* unit_;
    QStackedWidget* lower_;
    QComboBox *source_, *pulseType_, *constant_, *units_, *limits_;
    std::vector<std::pair<QLineEdit*, std::string*>> texts_;
    std::vector<QPushButton*> editing_;
    bool showing_ = false;
};

}  // namespace

bool ExecMeterTestPlan(CMeterTestPlanDlg& logic, QWidget* parent) {
    return ExecModal<MeterTestPlanWidget>(logic, parent);
}

}  // namespace tarvex
