#pragma once

#include <QRect>

// The window's geometry in pixels at 96 dpi: its width and heights, and where each control stands
// in its client area. Controls that share a place are never shown together.
namespace quorvant::layout {

inline constexpr int kClientWidth = 423;
inline constexpr int kCompactHeight = 85; // outer height, frame included: the address row
inline constexpr int kTallHeight = 488; // from the ad phase on

inline constexpr QRect kStatus { 8, 8, 329, 13 }; // the prompt, the progress, the count of distinct rows
inline constexpr QRect kAddress { 8, 24, 329, 21 };
inline constexpr QRect kExtract { 344, 24, 75, 20 }; // Stop stands there too
inline constexpr QRect kProgress { 8, 24, 329, 17 };
inline constexpr QRect kDedupe { 12, 24, 85, 20 };
inline constexpr QRect kSave { 116, 24, 75, 20 };
inline constexpr QRect kTable { 8, 56, 409, 395 }; // the results; the unique table in the same place

// The program's own, where nothing else shown at the same time stands.
inline constexpr QRect kSkipped { 8, 42, 329, 13 }; // the skipped count under the bar, in the ad phase
inline constexpr QRect kReport { 196, 0, 225, 56 }; // the run's report right of the buttons, after it
inline constexpr QRect kNewRun { 12, 2, 85, 20 }; // after memory ran out: above the buttons, with the results
inline constexpr QRect kNewRunBesideSave { 196, 24, 85, 20 }; // and beside Save, with the unique table

} // namespace quorvant::layout
