/*
 * Registers juce_CreateApplication as the factory, then runs JUCE's main with the arguments.
 */
#include "HalvexInstallerApplication.h"

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
