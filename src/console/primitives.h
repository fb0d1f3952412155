// Text-mode drawing services: cursor, framed boxes with shadows, the splash
// panel and its diagonal sweep.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

// Per row of a sweep, how far its lit column stands left of the first row's.
using SweepTable = std::array<std::int8_t, 25>;

// The wait between a sweep's steps: one displayed frame. Tests pass an
// observer to see each step's highlight.
using SweepFrameWaitFn = void (*)();

void CursorOff();
void CursorOn();
void PutAt(int column, int row, std::string_view text);
void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background);
void DrawShadow(int x1, int y1, int x2, int y2);
void OpenBox(int x1, int y1, int x2, int y2, int foreground, int background);
SweepTable InitSweepTable();
void DiagonalSweep(const SweepTable& table, int x1, int y1, int x2, int y2, int colour,
                   SweepFrameWaitFn frame_wait = &WaitRetrace);
void ShowSplash();
