#include "plistManager.h"
plistManager::plistManager() : dictElement (new juce::XmlElement ("dict")) {}
plistManager::~plistManager() = default;
bool plistManager::readFile (juce::String) { return true; }
juce::String plistManager::getKey (juce::String) { return {}; }
void plistManager::addKey (juce::String, juce::String) {}
void plistManager::setKey (juce::String, juce::String) {}
void plistManager::writeFile (juce::String) {}
