/*
 * Gives the tool-tip text for a control on the main screen, in the operator's own words. A switch
 * on the Button value returns a fixed sentence for each control it names. Button::Count, and any
 * value the switch does not name, gets an empty string instead. The result is always non-null, so
 * a caller can show it directly.
 */
#pragma once

#include "testing/ScreenControls.h"

namespace tarvex {

// The main screen's tool tips: what each control does, in the operator's words.
inline const char* ButtonTip(Button button) {
    // Every case returns a string literal, so the returned pointer stays valid for the program's
    // whole life, and the caller must never free or change it.
    switch (button) {
        case Button::Start:
            return "Run the plan's subtests on the mounted meter, from the selected one";
        case Button::Stop:
            return "Stop the run and turn the test set's outputs off";
        case Button::Loop:
            return "Run the plan again and again until Stop";
        case Button::Cycle:
            return "Run the selected subtest again and again until Stop";
        case Button::VoltsOnOff:
            return "Turn the selected subtest's voltages on, or all outputs off";
        case Button::StoreResults:
            return "Store the meter's results in the station database and write the logs";
        case Button::AsLeft:
            return "Take the selected subtest's As Found result as its As Left";
        case Button::Report:
            return "Make a PDF report of the meter on the screen";
        case Button::B:
            return "Bring back the stored results of the Meter ID typed";
        case Button::Reset:
            return "Empty the results list and start a new meter on the same plan";
        case Button::Clear:
            return "Clear the statistics (X Bar and Sigma)";
        case Button::ViStats:
            return "Show the statistics, or the volts and amps of each phase";
        case Button::Nameplate:
            return "The plan's nameplate: meter maker, type, Kh, volts and amps";
        case Button::Misc:
            return "The meter's batch, location, seal, test type and trouble codes";
        case Button::MeterPlan:
            return "Edit the plan's subtests (Meter Test Plan)";
        case Button::User:
            return "The log-file user fields of this form";
        case Button::Calibration:
            return "Check the test set's reference standard (supervisors)";
        case Button::ErrorCurve:
            return "The meter's registration at each load point against its pass band";
        case Button::Exit:
            return "Turn the outputs off and leave the station";
        case Button::ResultsList:
            return "The plan's subtests and their results: pick the one to run or set";
        case Button::FormBox:
            return "The plan to test with (or the RUD code)";
        case Button::CalibrationBox:
            return "The test set's calibration set";
        case Button::GroupBox:
            return "The group of plans";
        case Button::PercentError:
            return "Show results as percent error instead of percent registration";
        // Count breaks out of the switch instead of returning, so it gets the same empty tip as
        // any unnamed value.
        case Button::Count:
            break;
    }
    // Gives an empty tip, never a null pointer, for Count or for a value outside the cases. A
    // caller can then pass the result on without checking it.
    return "";
}

}  // namespace tarvex
