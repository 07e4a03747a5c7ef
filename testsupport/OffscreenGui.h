#pragma once

#include <QApplication>
#include <cstdlib>

namespace tarvex::test {

// A widget application on the offscreen platform for tests that draw (fonts,
// images, charts, PDFs), unless this process made an application already.
inline void UseOffscreenGui() {
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "tarvex-tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

}  // namespace tarvex::test
