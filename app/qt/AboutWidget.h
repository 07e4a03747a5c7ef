#pragma once

#include <QIcon>

class QWidget;

namespace tarvex {

class CAboutDlg;

// The program's icon: a meter's dial.
QIcon TarvexIcon();

bool ExecAbout(CAboutDlg& logic, QWidget* parent);

}  // namespace tarvex
