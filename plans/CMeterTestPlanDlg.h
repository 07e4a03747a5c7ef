#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace tarvex {

// "Meter Test Plan": the subtests of the current plan with their plan-level disk,
// pulse-initiator and demand settings and the form's limit set. Anyone logged in
// sees them; only a supervisor (level 2 and up) changes them. `testdd` stays
// 1..n without gaps: every renumbering runs in one transaction with its insert
// or delete.
class CMeterTestPlanDlg : public DialogLogic {
  public:
    // The radio groups, each a choice index or -1 for none.
    enum Group { kTestType, kEnergy, kElement, kRotation, kLoad, kGroupCount };
    // The source parameters in the order of testd's columns.
    enum Phase {
        kVaAngle,
        kVbAngle,
        kVcAngle,
        kVa,
        kVb,
        kVc,
        kIaAngle,
        kIbAngle,
        kIcAngle,
        kIa,
        kIb,
        kIc,
        kPhaseCount
    };

    CMeterTestPlanDlg(Ui& ui, int accessLevel, std::function<void()> showHelp)
        : ui_(ui), accessLevel_(accessLevel), showHelp_(std::move(showHelp)) {}
    const char* Kind() const override { return "Meter Test Plan"; }

    void OnInitDialog();
    void OnRowSelected(int row);  // zero-based
    void OnChoice(Group group, int choice);
    void OnPulseConstant(int constant);  // 1 K(e), 2 M(p), 3 Pulse/Rev
    void OnDemandUnits(int units);       // 1 Min, 2 Sec, 3 Revs, 4 WH
    void OnAddUp();
    void OnAddDown();
    void OnUpdate();
    void OnDelete();
    void OnHelp() { showHelp_(); }

    // The choices shown in each group, and which the form allows.
    static const std::vector<const char*>& Choices(Group group);
    bool Editable() const { return accessLevel_ >= 2; }

    // Controls.
    std::vector<std::string> rows;
    int selected = -1;
    std::array<int, kGroupCount> choice{-1, -1, -1, -1, -1};
    std::array<std::vector<bool>, kGroupCount> allowed;
    std::string revs, countUnit;
    std::array<std::string, kPhaseCount> phases;
    std::array<bool, kPhaseCount> phaseEditable{};
    // Disk.
    std::string flagsPerRev;
    // KYZ: source 1..8 (0 none), KY (form A) or KYZ (form C), constant 1..3 (0 none).
    int pulseSource = 0;
    bool pulseTypeKy = false;
    int pulseConstant = 0;
    std::string pulseConstantValue, kyzManufacturer, kyzTypeModel, kyzSerial, kyzComment;
    // Demand: units 1..4 (0 none) and the register's texts.
    int demandUnits = 0;
    std::string mfrType, fullScale, scale, registerMfr, demandInterval, registerConstant,
        dialReading, demandSerial, demandComment;
    // The form's limit set.
    std::vector<std::string> limitSets;
    std::string limitSet;

  private:
    bool MayEdit();
    void LoadList();
    void ShowSubtest(int testdd);
    void ShowFormDefaults();
    void LoadPlanSettings();
    void SetCountUnit();
    void FillAngles();
    bool CheckFields(const char* failure, std::array<std::string, kPhaseCount>& numbers);
    bool CheckPlanSettings();
    void StorePlanSettings();
    void Add(int position);
    std::string Text(const std::string& sql);

    Ui& ui_;
    int accessLevel_;
    std::function<void()> showHelp_;
    CDbConnection db_;
    Profile profile_;
    int formId_ = 0, planId_ = 0;
    bool planFound_ = false;
};

}  // namespace tarvex
