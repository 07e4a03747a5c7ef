#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

// The program: profile defaults on a first start, the schema check, the login,
// then the main test screen until it closes.
class CTarvexApp : public AppCommands {
  public:
    CTarvexApp(Ui& ui, Profile profile, std::filesystem::path programFolder);

    // The schema version check runs here, between the profile and the login;
    // false ends the program. The real check unless a test puts its own.
    std::function<bool()> versionCheck;

    // The whole run; returns when the program is to end.
    int Run();

    const std::string& UserName() const { return userName_; }
    int AccessLevel() const { return accessLevel_; }

    void ShowHelp() override;
    void ShowAbout() override;

  private:
    Ui& ui_;
    Profile profile_;
    std::filesystem::path programFolder_;
    std::string userName_;
    int accessLevel_ = -1;
};

}  // namespace tarvex
