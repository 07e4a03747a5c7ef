#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "plans/FormFields.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace tarvex {

// "Form Maintenance:": the station's meter forms, each with its default plan and
// its lists of allowed test amps, Kh and volts. A form exists as soon as a new
// name is entered and the Name field is left.
class CFormMaintenanceDlg : public DialogLogic {
  public:
    enum class List { Amps, Mtrh, Volts };

    CFormMaintenanceDlg(Ui& ui, std::function<void()> showHelp)
        : ui_(ui), showHelp_(std::move(showHelp)) {}
    const char* Kind() const override { return "Form Maintenance:"; }

    void OnInitDialog();
    void OnNameDropDown();                       // fills `names`
    void OnNameChosen(const std::string& name);  // a name picked from the list
    void OnNameFocusLost();                      // load or create the form named
    void OnListDropDown(List list);              // fills the list's entries
    void OnAdd(List list);                       // "+"
    void OnRemove(List list);                    // "-"
    void OnStore();
    void OnDelete();
    bool OnExit();  // true when the dialog may close
    void OnHelp() { showHelp_(); }

    // Controls.
    static constexpr std::size_t kNameLimit = 35;
    std::vector<std::string> names;
    std::string name, description, formNumber;
    std::string c, kh, phases, stators, wires;
    std::array<bool, kFormFlagColumns.size()> flags{};
    std::array<std::string, kFormDefaultColumns.size()> defaults;
    // The form's default amps, K(h), volts, and each list's entries.
    std::array<std::string, 3> values;
    std::array<std::vector<std::string>, 3> lists;

    int FormId() const { return formId_; }
    std::string& Value(List list) { return values[static_cast<size_t>(list)]; }

  private:
    void LoadOrCreate();
    bool Load();
    void Create();
    void Clear();
    void RememberForm(int formId);
    std::optional<std::string> ListNumber(List list, const char* failure);

    Ui& ui_;
    std::function<void()> showHelp_;
    CDbConnection db_;
    Profile profile_;
    int formId_ = -1;         // the form shown; -1 for none
    std::string loadedName_;  // the name the shown form was loaded by
    std::string storedName_;  // the name last stored
};

}  // namespace tarvex
