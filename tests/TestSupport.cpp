#include "TestSupport.h"

TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("orvalo-test", "", false);
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Permission tests may have taken write access away; give it back so everything goes.
    juce::ChildProcess chmod;
    if (chmod.start (juce::StringArray { "chmod", "-R", "u+rwx", folder.getFullPathName() }))
        chmod.waitForProcessToFinish (10000);
    folder.deleteRecursively();
}

juce::File TempFolder::write (const juce::String& relativePath, const juce::String& text) const
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

ModalAnswerer::ModalAnswerer (int resultToGive, std::function<void (juce::Component&)> callback)
    : result (resultToGive), whileShown (std::move (callback))
{
    startTimer (20);
}

ModalAnswerer::~ModalAnswerer()
{
    stopTimer();
}

void ModalAnswerer::timerCallback()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (modal == nullptr)
        return;

    seen.shown = true;
    seen.componentName = modal->getName();

    if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
    {
        // AlertWindow has no getter for its message; it keeps "title. message" as its
        // accessibility description.
        seen.message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
        seen.icon = alert->getAlertType();
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                seen.buttons.add (b->getButtonText());
    }

    if (whileShown)
        whileShown (*modal);

    ++answered;
    modal->exitModalState (result);
}
