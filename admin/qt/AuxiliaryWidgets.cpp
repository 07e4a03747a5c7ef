// The windows of the small entry dialogs: error codes, user fields, codes and
// comment, notes, the reference value and the choice of a stored plan.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "admin/CErrorCodeDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/CReturningDlgs.h"
#include "admin/CUserFieldsDlg.h"
#include "admin/qt/AdminWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

// OK and Cancel; OK runs `ok` (the fields copied into the logic and its handler)
// and closes the dialog when that says so.
QDialogButtonBox* OkCancel(QDialog* dialog, std::function<bool()> ok) {
    // The buttons get fixed object names so findChild can look them up by name whatever text they
    // show.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    // `ok` is moved into the lambda, so it lives as long as the connection. When it returns false
    // the dialog stays open with the fields as typed. Cancel closes it without calling anything in
    // the logic.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, ok = std::move(ok)] {
        if (ok()) {
            dialog->accept();
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// An editable list of error codes beside a description field. Add and Delete copy both fields into
// the logic, run its handler and rebuild the list. Picking a code from the list asks the logic for
// that code's description. Nothing here calls accept; the only exit wired up is Cancel, which
// rejects.
class ErrorCodeWidget : public QDialog {
  public:
    ErrorCodeWidget(CErrorCodeDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Error Codes");
        code_ = new QComboBox(this);
        code_->setObjectName("errorCode");
        code_->setEditable(true);
        // NoInsert keeps typed codes out of the list, so the list only ever holds what Fill takes
        // from logic_.codes.
        code_->setInsertPolicy(QComboBox::NoInsert);
        code_->setMinimumContentsLength(12);
        description_ = new QLineEdit(this);
        description_->setObjectName("description");
        description_->setMinimumWidth(260);
        auto* form = new QFormLayout;
        form->addRow("Error Code:", code_);
        form->addRow("Description:", description_);
        auto* add = new QPushButton("&Add", this);
        auto* remove = new QPushButton("&Delete", this);
        auto* cancel = new QPushButton("&Cancel", this);
        add->setObjectName("Add");
        remove->setObjectName("Delete");
        connect(add, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnAdd(); }); });
        connect(remove, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnDelete(); }); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // textActivated is emitted for a choice the user makes, not for the setCurrentText in
        // Fill, so rebuilding the list does not overwrite the description.
        connect(code_, &QComboBox::textActivated, this, [this](const QString& text) {
            logic_.code = S(text);
            logic_.OnCodeChosen();
            description_->setText(Q(logic_.description));
        });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        // With autoDefault off, pressing Enter in the code or description field presses none of
        // these buttons.
        for (auto* b : {add, remove, cancel}) {
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        // OnInitDialog must run before Fill, because Fill reads the code list the logic keeps.
        logic_.OnInitDialog();
        Fill();
    }

  private:
    // Both fields are copied in before the handler so it acts on what is on screen. Fill then
    // shows the list as the handler left it, while the description field keeps its text.
    void Run(const std::function<void()>& handler) {
        logic_.code = S(code_->currentText());
        logic_.description = S(description_->text());
        handler();
        Fill();
    }
    // clear() would also wipe the edit text, so it is saved first and put back. After adding "E12"
    // the rebuilt list still shows "E12". OnCodeDropDown is asked for the codes again on every
    // call.
    void Fill() {
        const QString text = code_->currentText();
        code_->clear();
        logic_.OnCodeDropDown();
        for (const auto& c : logic_.codes) {
            code_->addItem(Q(c));
        }
        code_->setCurrentText(text);
    }

    CErrorCodeDlg& logic_;
    QComboBox* code_;
    QLineEdit* description_;
};

// OnInitDialog runs first because the buttons and fields take their text from labels and values. A
// click on a label button changes the label in the logic at once, while the values go into the
// logic only on OK.
class UserFieldsWidget : public QDialog {
  public:
    UserFieldsWidget(CUserFieldsDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Log File User Fields");
        logic_.OnInitDialog();
        auto* grid = new QGridLayout;
        for (int i = 0; i < 10; ++i) {
            labels_[i] = new QPushButton(Q(logic_.labels[static_cast<size_t>(i)]), this);
            // Object names count from 1 (label1 to label10), but the index passed to
            // OnLabelClicked counts from 0.
            labels_[i]->setObjectName(QString("label%1").arg(i + 1));
            labels_[i]->setFlat(true);
            labels_[i]->setAutoDefault(false);
            labels_[i]->setToolTip("Click to change the label");
            values_[i] = new QLineEdit(Q(logic_.values[static_cast<size_t>(i)]), this);
            values_[i]->setObjectName(QString("value%1").arg(i + 1));
            values_[i]->setMinimumWidth(220);
            grid->addWidget(labels_[i], i, 0);
            grid->addWidget(values_[i], i, 1);
            // i is captured by value, so each button passes its own index; the third button passes
            // 2 and then shows labels[2] as the logic left it.
            connect(labels_[i], &QPushButton::clicked, this, [this, i] {
                logic_.OnLabelClicked(i);
                labels_[i]->setText(Q(logic_.labels[static_cast<size_t>(i)]));
            });
        }
        // OK copies all ten values in before OnOK. If OnOK returns false, the typed values stay on
        // screen.
        auto* buttons = OkCancel(this, [this] {
            for (int i = 0; i < 10; ++i) {
                logic_.values[static_cast<size_t>(i)] = S(values_[i]->text());
            }
            return logic_.OnOK();
        });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(buttons);
    }

  private:
    CUserFieldsDlg& logic_;
    QPushButton* labels_[10];  // a click opens "Change Field Label"
    QLineEdit* values_[10];
};

// The three lists are editable, so a chosen entry may be text that is not among the "%s - %s"
// entries, and setCurrentText shows the logic's choice even when no entry matches. The texts are
// trimmed only for display. "  12 " appears as "12", and OK sends the trimmed text back.
class ZivediZizuWidget : public QDialog {
  public:
    ZivediZizuWidget(CZivediZizuDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("ZivediZizu Userfields");
        logic_.OnInitDialog();
        auto* form = new QFormLayout;
        // Index l selects both the label and logic_.lists/chosen, so the labels must keep the
        // order of the List enum; the four text labels below likewise follow the Text enum.
        const char* listLabels[3] = {"Test Code", "Test Message Code", "Repair Code"};
        for (int l = 0; l < 3; ++l) {
            lists_[l] = new QComboBox(this);
            lists_[l]->setEditable(true);
            lists_[l]->setMinimumContentsLength(28);
            for (const auto& entry : logic_.lists[static_cast<size_t>(l)]) {
                lists_[l]->addItem(Q(entry));
            }
            lists_[l]->setCurrentText(Q(logic_.chosen[static_cast<size_t>(l)]));
            form->addRow(listLabels[l], lists_[l]);
        }
        const char* textLabels[4] = {"Watts Creep", "Ref Std Serial", "Security Seal NO",
                                     "Employee Number"};
        for (int t = 0; t < 4; ++t) {
            texts_[t] = new QLineEdit(Q(logic_.texts[static_cast<size_t>(t)]).trimmed(), this);
            form->addRow(textLabels[t], texts_[t]);
        }
        // currentText is read, so a code typed into an editable list goes to the logic as typed.
        auto* buttons = OkCancel(this, [this] {
            for (int l = 0; l < 3; ++l) {
                logic_.chosen[static_cast<size_t>(l)] = S(lists_[l]->currentText());
            }
            for (int t = 0; t < 4; ++t) {
                logic_.texts[static_cast<size_t>(t)] = S(texts_[t]->text());
            }
            return logic_.OnOK();
        });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
    }

  private:
    CZivediZizuDlg& logic_;
    QComboBox* lists_[3];
    QLineEdit* texts_[4];
};

// The five line edits map to fields 0 to 4, while the comment lives in fields[CMiscDlg::kComment]
// and is copied separately.
class MiscWidget : public QDialog {
  public:
    MiscWidget(CMiscDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Enter Any Required Codes or Comment");
        logic_.OnInitDialog();
        auto* form = new QFormLayout;
        const char* labels[5] = {
            "Batch:", "Location Code:", "Seal Code:", "Test Type Code:", "Trouble Code:"};
        for (int i = 0; i < 5; ++i) {
            fields_[i] = new QLineEdit(Q(logic_.fields[static_cast<size_t>(i)]), this);
            fields_[i]->setMinimumWidth(240);
            form->addRow(labels[i], fields_[i]);
        }
        // A QPlainTextEdit lets the comment span several lines; toPlainText returns it with its
        // line breaks.
        comment_ = new QPlainTextEdit(Q(logic_.fields[CMiscDlg::kComment]), this);
        comment_->setFixedHeight(80);
        form->addRow("Meter Comment", comment_);
        auto* buttons = OkCancel(this, [this] {
            for (int i = 0; i < 5; ++i) {
                logic_.fields[static_cast<size_t>(i)] = S(fields_[i]->text());
            }
            logic_.fields[CMiscDlg::kComment] = S(comment_->toPlainText());
            return logic_.OnOK();
        });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
    }

  private:
    CMiscDlg& logic_;
    QLineEdit* fields_[5];
    QPlainTextEdit* comment_;
};

class NotesWidget : public QDialog {
  public:
    NotesWidget(COperatorNotesDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Notes To Operator");
        logic_.OnInitDialog();
        text_ = new QPlainTextEdit(Q(logic_.notes), this);
        text_->setObjectName("notes");
        text_->setMinimumSize(420, 200);
        auto* buttons = OkCancel(this, [this] {
            logic_.notes = S(text_->toPlainText());
            return logic_.OnOK();
        });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addWidget(buttons);
    }

  private:
    COperatorNotesDlg& logic_;
    QPlainTextEdit* text_;
};

// Unlike the other windows, this one calls no OnInitDialog. It shows names as given and starts on
// the first row. With an empty list there is no current item, so OK passes an empty chosen to
// OnOK.
class SelectTestPlanWidget : public QDialog {
  public:
    // The logic has been opened by its caller: its list is filled.
    SelectTestPlanWidget(CSelectTestPlanDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic) {
        setWindowTitle("Select your test plan");
        list_ = new QListWidget(this);
        list_->setObjectName("plans");
        for (const auto& name : logic_.names) {
            list_->addItem(Q(name));
        }
        list_->setCurrentRow(0);
        auto* buttons = OkCancel(this, [this] {
            logic_.chosen = list_->currentItem() ? S(list_->currentItem()->text()) : std::string();
            return logic_.OnOK();
        });
        // A double-click clicks OK, so it takes the same path: current name copied in, then OnOK,
        // then close only if it agrees.
        connect(list_, &QListWidget::itemDoubleClicked, buttons->button(QDialogButtonBox::Ok),
                &QPushButton::click);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("Select your test plan", this));
        layout->addWidget(list_);
        layout->addWidget(buttons);
    }

  private:
    CSelectTestPlanDlg& logic_;
    QListWidget* list_;
};

}  // namespace

// Each Exec function runs ExecModal with its widget type over the given logic.
bool ExecErrorCode(CErrorCodeDlg& logic, QWidget* parent) {
    return ExecModal<ErrorCodeWidget>(logic, parent);
}
bool ExecUserFields(CUserFieldsDlg& logic, QWidget* parent) {
    return ExecModal<UserFieldsWidget>(logic, parent);
}
bool ExecZivediZizu(CZivediZizuDlg& logic, QWidget* parent) {
    return ExecModal<ZivediZizuWidget>(logic, parent);
}
bool ExecMisc(CMiscDlg& logic, QWidget* parent) {
    return ExecModal<MiscWidget>(logic, parent);
}
bool ExecOperatorNotes(COperatorNotesDlg& logic, QWidget* parent) {
    return ExecModal<NotesWidget>(logic, parent);
}
bool ExecSelectTestPlan(CSelectTestPlanDlg& logic, QWidget* parent) {
    return ExecModal<SelectTestPlanWidget>(logic, parent);
}

}  // namespace tarvex
