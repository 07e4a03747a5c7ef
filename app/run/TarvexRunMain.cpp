// tarvex-run: one meter through a plan on the test set, without a window.
#include <QCoreApplication>
#include <atomic>
#include <clocale>
#include <csignal>
#include <iostream>

#include "app/FirstStart.h"
#include "app/run/CommandLineUi.h"
#include "app/run/PlanRunner.h"
#include "app/run/RunArguments.h"
#include "app/run/RunReport.h"
#include "platform/LogFile.h"
#include "platform/OperatorMessage.h"
#include "platform/ProgramFolder.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) {
    stopRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto args = tarvex::ParseRunArguments(argc, argv, error);
    if (!args) {
        std::cerr << "tarvex-run: " << error << "\n\n" << tarvex::RunUsage();
        return 2;
    }
    if (args->help) {
        std::cout << tarvex::RunUsage();
        return 0;
    }
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("Tarvex");
    std::setlocale(LC_NUMERIC, "C");
    tarvex::TakeFileSizeLimitAsAnError();  // a full file is told, never fatal
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    // A first run on this account starts the station as the program's first start does.
    tarvex::Profile profile;
    if (const auto refusal = tarvex::ProfileRefusal(profile); !refusal.empty()) {
        std::cerr << "tarvex-run: " << refusal << std::endl;
        return 2;
    }
    const auto places = tarvex::StationPlaces::OfThisProgram(tarvex::ProgramFolder());
    tarvex::WriteFirstStartDefaults(profile, places);
    if (const auto seeding = tarvex::SeedUserDatabase(profile, places); !seeding.empty()) {
        std::cerr << "tarvex-run: " << seeding << std::endl;
    }

    tarvex::CommandLineUi ui(std::cerr, args->answer, args->demandReading, args->failureCode);
    // The lower layers' messages reach the same operator.
    tarvex::SetMessageHandler([&ui](const tarvex::OperatorMessage& m) { return ui.Message(m); });
    const auto outcome = tarvex::RunPlan(*args, ui, std::cerr, stopRequested);
    tarvex::SetMessageHandler(nullptr);

    if (!outcome.failure.empty()) {
        std::cerr << "tarvex-run: " << outcome.failure << std::endl;
    }
    if (!outcome.rows.empty() || outcome.failure.empty()) {
        std::cout << (args->json ? tarvex::RunReportJson(outcome) : tarvex::RunReportText(outcome));
    }
    return outcome.status;
}
