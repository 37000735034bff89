#pragma once
// Provisional interface; the store replaces this file.
#include <juce_core/juce_core.h>
class plistManager
{
public:
    plistManager();
    ~plistManager();
    bool readFile (juce::String path);
    juce::String getKey (juce::String name);
    void addKey (juce::String name, juce::String value);
    void setKey (juce::String name, juce::String value);
    void writeFile (juce::String path);
    bool couldNotRead() const noexcept { return false; }
private:
    std::unique_ptr<juce::XmlElement> dictElement;
};
