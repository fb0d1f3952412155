// The fatal error report: the exit hook that explains every abnormal stop on
// the screen, then lets the process end with exit code 0.
#pragma once

#include <cstdint>
#include <string>

void InstallFatalErrorReport();
void FatalErrorReport();
// Four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t value);
// The texts of the report, by exit code, error class, action and locus.
std::string ErrorText(int exit_code);
std::string ErrorClassText(int error_class);
std::string ErrorActionText(int action);
std::string ErrorLocusText(int locus);
