#pragma once

class QWidget;

namespace tarvex {

class CFormMaintenanceDlg;
class CGroupManagerDlg;
class CMeterPlanDlg;
class CMeterTestPlanDlg;
class CNamePlateDlg;
class CPassFailLimitsDlg;

// The windows of the form, group and plan dialogs: each shows its logic modally,
// copies the fields into it before a handler and back after; true when it closed
// with its OK action.
bool ExecFormMaintenance(CFormMaintenanceDlg& logic, QWidget* parent);
bool ExecGroupManager(CGroupManagerDlg& logic, QWidget* parent);
bool ExecMeterPlan(CMeterPlanDlg& logic, QWidget* parent);
bool ExecMeterTestPlan(CMeterTestPlanDlg& logic, QWidget* parent);
bool ExecNamePlate(CNamePlateDlg& logic, QWidget* parent);
bool ExecPassFailLimits(CPassFailLimitsDlg& logic, QWidget* parent);

}  // namespace tarvex
