/*
 * A Test Options window whose ten group boxes sit in a four-row grid. The constructor builds every
 * widget first, then calls OnInitDialog and Push, which copies the logic's values into the
 * widgets. OK runs Pull, which copies every widget back into the logic, and closes only when the
 * logic's OnOK agrees. Push and Pull must cover the same fields in both directions. A field
 * missing from Pull would be saved unchanged, and one missing from Push would open blank and then
 * overwrite the stored value.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/COptionsDlg.h"
#include "admin/qt/AdminWidgets.h"

#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"
namespace tarvex {
namespace {

class OptionsWidget : public QDialog {
  public:
    OptionsWidget(COptionsDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Test Options");
        auto* save = new QGroupBox("Save Results Options", this);
        auto* saveLayout = new QVBoxLayout(save);
        analysisDataLog_ = Check(saveLayout, "Analysis Data Log");
        storeAsLeft_ = Check(saveLayout, "Store As Left");
        storeAsFound_ = Check(saveLayout, "Store As Found");

        auto* automatic = new QGroupBox("Automatic Save Options", this);
        auto* automaticLayout = new QVBoxLayout(automatic);
        for (int i = 0; i < 3; ++i) {
            // The three buttons share one group box, so Qt's auto-exclusivity lets only one be
            // checked; index i stands for automaticSave value i + 1, so Off is 1, On is 2 and Ask
            // is 3.
            automaticSave_[i] = new QRadioButton(i == 0 ? "Off" : i == 1 ? "On" : "Ask", automatic);
            automaticLayout->addWidget(automaticSave_[i]);
        }

        auto* warmup = new QGroupBox("WarmUp Times", this);
        auto* warmupLayout = new QFormLayout(warmup);
        meterWarmup_ = Field(warmupLayout, "Meter WarmUp (secs)", "meterWarmup");
        slewValue_ = Field(warmupLayout, "Slew Value (%Kh)", "slewValue");
        queryTime_ = Field(warmupLayout, "Query Time:", "queryTime");

        auto* run = new QGroupBox("Test Run Options", this);
        auto* runLayout = new QVBoxLayout(run);
        ignoreSocketChanges_ = Check(runLayout, "Ignore Socket Changes");
        autoStart_ = Check(runLayout, "AutoStart");
        selectCustom_ = Check(runLayout, "Select Custom Test Plan");
        runAllSub_ = Check(runLayout, "Run All Subtests Without Pause");
        enableSlewing_ = Check(runLayout, "Enable Slewing");
        simpleNotification_ = Check(runLayout, "Simple Screen Notification");

        auto* statistics = new QGroupBox("Statistics Range", this);
        auto* statisticsLayout = new QFormLayout(statistics);
        minimum_ = Field(statisticsLayout, "Minimum:", "minimum");
        maximum_ = Field(statisticsLayout, "Maximum:", "maximum");

        auto* port = new QGroupBox("Serial Port", this);
        auto* portLayout = new QFormLayout(port);
        comPort_ = new QComboBox(port);
        comPort_->setObjectName("comPort");
        portLayout->addRow("Com Port #", comPort_);

        auto* frequency = new QGroupBox("Frequency", this);
        auto* frequencyLayout = new QVBoxLayout(frequency);
        sixtyHz_ = new QRadioButton("60 Hz", frequency);
        fiftyHz_ = new QRadioButton("50 Hz", frequency);
        fiftyHz_->setObjectName("fiftyHz");
        frequencyLayout->addWidget(sixtyHz_);
        frequencyLayout->addWidget(fiftyHz_);

        auto* barcode = new QGroupBox("Bar Code Editor", this);
        auto* barcodeLayout = new QFormLayout(barcode);
        // RUD Code and Manufacturer are fixed, disabled fields showing "2" and "1". Neither Push
        // nor Pull touches them. The name is compared as a std::string because comparing the two
        // const char* pointers would test addresses, not text.
        for (const char* fixed : {"RUD Code", "Manufacturer"}) {
            auto* field = new QLineEdit(fixed == std::string("RUD Code") ? "2" : "1", barcode);
            field->setEnabled(false);
            barcodeLayout->addRow(fixed, field);
        }
        meterId_ = Field(barcodeLayout, "Meter ID", "meterIdDigits");
        secondaryId_ = Field(barcodeLayout, "Secondary ID", "secondaryIdDigits");
        barcodeSwap_ = new QCheckBox("Exchange Primary and Secondary Fields", barcode);
        barcodeLayout->addRow(barcodeSwap_);

        auto* dorvan = new QGroupBox("Dorvan Code", this);
        auto* dorvanLayout = new QFormLayout(dorvan);
        dorvanCode_ = Field(dorvanLayout, "Dorvan Code", "dorvanCode");

        auto* report = new QGroupBox("Report", this);
        report->setToolTip("The shop's name and address, on every page of a test report");
        auto* reportLayout = new QFormLayout(report);
        shopName_ = Field(reportLayout, "Shop name", "shopName");
        shopAddress_ = Field(reportLayout, "Address", "shopAddress");

        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
        ok->setObjectName("ok");
        buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* grid = new QGridLayout;
        grid->addWidget(save, 0, 0);
        grid->addWidget(automatic, 0, 1);
        grid->addWidget(warmup, 0, 2);
        grid->addWidget(run, 1, 0);
        grid->addWidget(statistics, 1, 1);
        grid->addWidget(port, 1, 2);
        grid->addWidget(frequency, 2, 0);
        grid->addWidget(barcode, 2, 1);
        grid->addWidget(dorvan, 2, 2);
        // The report box spans all three columns of the last row.
        grid->addWidget(report, 3, 0, 1, 3);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(buttons);

        // OnInitDialog runs after every widget exists, so Push finds no null pointer.
        logic_.OnInitDialog();
        Push();
    }

  private:
    // The box is created with this dialog as parent, but adding it to the group's layout moves it
    // into that group box.
    QCheckBox* Check(QVBoxLayout* layout, const char* label) {
        auto* box = new QCheckBox(label, this);
        layout->addWidget(box);
        return box;
    }
    QLineEdit* Field(QFormLayout* layout, const char* label, const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setMinimumWidth(90);
        layout->addRow(label, field);
        return field;
    }

    void Push() {
        analysisDataLog_->setChecked(logic_.analysisDataLog);
        storeAsLeft_->setChecked(logic_.storeAsLeft);
        storeAsFound_->setChecked(logic_.storeAsFound);
        for (int i = 0; i < 3; ++i) {
            // Only the button whose number equals automaticSave is checked. A value of 2 checks
            // On, and 0 or anything above 3 leaves all three unchecked.
            automaticSave_[i]->setChecked(logic_.automaticSave == i + 1);
        }
        meterWarmup_->setText(Q(logic_.meterWarmup));
        slewValue_->setText(Q(logic_.slewValue));
        queryTime_->setText(Q(logic_.queryTime));
        ignoreSocketChanges_->setChecked(logic_.ignoreSocketChanges);
        autoStart_->setChecked(logic_.autoStart);
        selectCustom_->setChecked(logic_.selectCustom);
        runAllSub_->setChecked(logic_.runAllSub);
        enableSlewing_->setChecked(logic_.enableSlewing);
        simpleNotification_->setChecked(logic_.simpleNotification);
        minimum_->setText(Q(logic_.minimum));
        maximum_->setText(Q(logic_.maximum));
        // The port list is cleared so it holds only logic_.ports. The combo box is not editable,
        // so setCurrentText selects only a matching entry. With ports {"COM1","COM3"} and comPort
        // "COM2", the first added entry, COM1, stays shown, and Pull would then store COM1.
        comPort_->clear();
        for (const auto& port : logic_.ports) {
            comPort_->addItem(Q(port));
        }
        comPort_->setCurrentText(Q(logic_.comPort));
        (logic_.fiftyHz ? fiftyHz_ : sixtyHz_)->setChecked(true);
        meterId_->setText(Q(logic_.meterIdDigits));
        secondaryId_->setText(Q(logic_.secondaryIdDigits));
        barcodeSwap_->setChecked(logic_.barcodeSwap);
        dorvanCode_->setText(Q(logic_.dorvanCode));
        shopName_->setText(Q(logic_.shopName));
        shopAddress_->setText(Q(logic_.shopAddress));
    }

    void Pull() {
        logic_.analysisDataLog = analysisDataLog_->isChecked();
        logic_.storeAsLeft = storeAsLeft_->isChecked();
        logic_.storeAsFound = storeAsFound_->isChecked();
        // The value is reset to 0 first, so if none of the three buttons is checked (possible when
        // Push checked none) the logic gets 0 rather than keeping its old value.
        logic_.automaticSave = 0;
        for (int i = 0; i < 3; ++i) {
            if (automaticSave_[i]->isChecked()) {
                logic_.automaticSave = i + 1;
            }
        }
        logic_.meterWarmup = S(meterWarmup_->text());
        logic_.slewValue = S(slewValue_->text());
        logic_.queryTime = S(queryTime_->text());
        logic_.ignoreSocketChanges = ignoreSocketChanges_->isChecked();
        logic_.autoStart = autoStart_->isChecked();
        logic_.selectCustom = selectCustom_->isChecked();
        logic_.runAllSub = runAllSub_->isChecked();
        logic_.enableSlewing = enableSlewing_->isChecked();
        logic_.simpleNotification = simpleNotification_->isChecked();
        logic_.minimum = S(minimum_->text());
        logic_.maximum = S(maximum_->text());
        logic_.comPort = S(comPort_->currentText());
        // Only the 50 Hz button is read; false means 60 Hz.
        logic_.fiftyHz = fiftyHz_->isChecked();
        logic_.meterIdDigits = S(meterId_->text());
        logic_.secondaryIdDigits = S(secondaryId_->text());
        logic_.barcodeSwap = barcodeSwap_->isChecked();
        logic_.dorvanCode = S(dorvanCode_->text());
        logic_.shopName = S(shopName_->text());
        logic_.shopAddress = S(shopAddress_->text());
    }

    // Pull runs even when OnOK then refuses, so the logic already holds the typed values while the
    // window stays open for a correction.
    void OnOK() {
        Pull();
        if (logic_.OnOK()) {
            accept();
        }
    }

    COptionsDlg& logic_;
    QCheckBox* analysisDataLog_;
    QCheckBox* storeAsLeft_;
    QCheckBox* storeAsFound_;
    QRadioButton* automaticSave_[3];
    QLineEdit* meterWarmup_;
    QLineEdit* slewValue_;
    QLineEdit* queryTime_;
    QCheckBox* ignoreSocketChanges_;
    QCheckBox* autoStart_;
    QCheckBox* selectCustom_;
    QCheckBox* runAllSub_;
    QCheckBox* enableSlewing_;
    QCheckBox* simpleNotification_;
    QLineEdit* minimum_;
    QLineEdit* maximum_;
    QComboBox* comPort_;
    QRadioButton* sixtyHz_;
    QRadioButton* fiftyHz_;
    QLineEdit* meterId_;
    QLineEdit* secondaryId_;
    QCheckBox* barcodeSwap_;
    QLineEdit* dorvanCode_;
    QLineEdit *shopName_, *shopAddress_;
};

}  // namespace

bool ExecOptions(COptionsDlg& logic, QWidget* parent) {
    return ExecModal<OptionsWidget>(logic, parent);
}

}  // namespace tarvex
