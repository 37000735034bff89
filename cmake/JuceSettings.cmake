# The JUCE settings that every build of the installer's code agrees on: the main build and the
# store's fuzzer. Code compiled with other values would not match the JUCE it links.
set(ORVALO_JUCE_SETTINGS
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_LOG_ASSERTIONS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
