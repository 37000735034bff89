#include "pages/PageStyle.h"
#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // A jassert is a bug: make it fail the test that hit it.
    class FailingLogger final : public juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            if (message.contains ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
        }
    };

    juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (at build or ctest time) must not need a display.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();

    // Makes JUCE treat this process as a standalone app, which installs its X error
    // handler; without it the first harmless X error ends the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    juce::ScopedJuceInitialiser_GUI gui;
    PageStyle::useClassicLook();

    FailingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    PageStyle::useClassicLook (false);
    return result;
}
