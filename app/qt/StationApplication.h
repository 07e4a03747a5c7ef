#pragma once

#include <QApplication>

namespace tarvex {

// The program's Qt application. An exception that a file or database operation
// lets out of an event handler ends neither the program nor the operator's work:
// it is told in a message, and the window stays as it was.
class StationApplication : public QApplication {
  public:
    StationApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tarvex
