// tarvex: the meter test station.

#include <clocale>

#include "app/CTarvexApp.h"
#include "app/qt/AboutWidget.h"
#include "app/qt/QtUi.h"
#include "app/qt/StationApplication.h"
#include "platform/LogFile.h"
#include "platform/ProgramFolder.h"

int main(int argc, char** argv) {
    tarvex::StationApplication application(argc,
                                           argv);  // the program reads no arguments of its own
    // Numbers read and written keep the decimal point whatever the desktop's locale.
    std::setlocale(LC_NUMERIC, "C");
    tarvex::TakeFileSizeLimitAsAnError();  // a full file is told, never fatal
    tarvex::StationApplication::setApplicationName("Tarvex");
    tarvex::StationApplication::setWindowIcon(tarvex::TarvexIcon());
    tarvex::QtUi ui;
    tarvex::CTarvexApp tarvex(ui, tarvex::Profile(), tarvex::ProgramFolder());
    return tarvex.Run();
}
