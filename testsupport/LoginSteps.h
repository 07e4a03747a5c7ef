#pragma once

#include <string>

#include "admin/CLoginDlg.h"
#include "testsupport/ScriptedUi.h"

namespace tarvex::test {

// The login window, filled in and confirmed as an operator would.
inline ScriptedUi::DialogStep LogInStep(const std::string& name, const std::string& password) {
    return [name, password](DialogLogic& dialog) {
        auto& login = dynamic_cast<CLoginDlg&>(dialog);
        login.OnInitDialog();
        login.userName = name;
        login.password = password;
        return login.OnOK();
    };
}

}  // namespace tarvex::test
