#pragma once

class QWidget;

namespace tarvex {

class CAddUserDlg;
class CErrorCodeDlg;
class CMiscDlg;
class COperatorNotesDlg;
class CSelectTestPlanDlg;
class CUserFieldsDlg;
class CZivediZizuDlg;
class CFailureCodeDlg;
class CLoginDlg;
class CManageUserDlg;
class COptionsDlg;

// The windows of the user and option dialogs. Each shows its dialog's logic
// modally, copies the fields into it before a handler and back after, and
// returns true when the dialog closed with OK.
bool ExecLogin(CLoginDlg& logic, QWidget* parent);
bool ExecAddUser(CAddUserDlg& logic, QWidget* parent);
bool ExecManageUser(CManageUserDlg& logic, QWidget* parent);
bool ExecOptions(COptionsDlg& logic, QWidget* parent);
bool ExecFailureCode(CFailureCodeDlg& logic, QWidget* parent);
bool ExecErrorCode(CErrorCodeDlg& logic, QWidget* parent);
bool ExecUserFields(CUserFieldsDlg& logic, QWidget* parent);
bool ExecZivediZizu(CZivediZizuDlg& logic, QWidget* parent);
bool ExecMisc(CMiscDlg& logic, QWidget* parent);
bool ExecOperatorNotes(COperatorNotesDlg& logic, QWidget* parent);
bool ExecSelectTestPlan(CSelectTestPlanDlg& logic, QWidget* parent);

}  // namespace tarvex
