#pragma once

class QWidget;

namespace tarvex {

class CStoredResultsDlg;

// The "Stored Results" window: filters, the tests found, the selected one's rows,
// the summary, exports. True when it closed to open a meter on the main screen.
bool ExecStoredResults(CStoredResultsDlg& logic, QWidget* parent);

}  // namespace tarvex
