#pragma once

// The output rate in bits per second that a terminal device is set to, custom rates included;
// 0 when the descriptor is no terminal.
int ptyLineRate(int fd);
