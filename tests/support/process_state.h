#pragma once

namespace testsupport {

// Puts everything the core libraries keep for the whole process back to a fresh start: the
// console and upload threads dropped (a parked fiber unwinds and releases what it holds), the
// reading stores emptied, the export settings and the secrets' states forgotten, every field of
// app() at its start value with no hooks, the network time-outs at their defaults, and the tick
// clock at the speed the environment gives it. Fixtures call it before and after each test.
void resetProcessState();

} // namespace testsupport
