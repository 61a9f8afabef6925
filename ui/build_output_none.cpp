#include "build_output.h"

// Here the compiler writes to a console window of its own.
class BuildOutputWindow {};

BuildOutput::BuildOutput(const QString&) {}
BuildOutput::~BuildOutput() = default;

void BuildOutput::watch(CompilerRun*, const QString&, BuildAction) {}

void BuildOutput::onNewestChanged(bool) {}
