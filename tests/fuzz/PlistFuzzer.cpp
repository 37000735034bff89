// libFuzzer target for the property-list store: each input is the content of a list file,
// which goes through readFile, getKey, setKey and addKey, and writeFile to a second file and
// back onto the input itself, as the installer's two steps do.
//
// Besides crashes, leaks and undefined behaviour it stops on a JUCE assertion and on a broken
// rule of the store:
//   - a list it could not read is never written over, and no temporary file is left behind;
//   - what it writes it reads back as readable, with the same values, and after one round
//     it writes byte for byte the same again (nothing drifts from one install to the next);
//   - a write onto a readable list leaves exactly what was written to the second file.

#include "settings/plistManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    const char* const listName = "fuzzed.plist";
    const char* const copyName = "copy.plist";
    const char* const againName = "again.plist";

    // Names and values as the installer records them, plus one of each taken from the input.
    const char* const pluginsKey = "Install Path Plugins";
    const char* const userKey = "User Path";
    constexpr size_t maxProbeBytes = 48;

    [[noreturn]] void fail (const char* rule, const juce::String& detail = {})
    {
        std::fprintf (stderr, "\n*** broken rule: %s\n%s\n", rule, detail.toRawUTF8());
        std::abort();
    }

    class AssertionsFail final : public juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            // Except the parser's note that a document declares an encoding other than UTF
            // (its bytes are read as UTF-8 all the same): that is the input, not a fault.
            if (message.contains ("JUCE Assertion failure") && ! message.contains ("juce_XmlDocument.cpp:254"))
                fail ("a JUCE assertion", message);
        }
    };

    juce::File workFolder;

    void cleanUp()
    {
        juce::Logger::setCurrentLogger (nullptr);
        workFolder.deleteRecursively();
    }

    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return {};
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    void putBytes (const juce::File& file, const uint8_t* data, size_t size)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.write (data, size))
            fail ("could not write the input", file.getFullPathName());
    }

    juce::StringArray namesInFolder()
    {
        juce::StringArray names;
        for (auto& child : workFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (child.getFileName());
        names.sort (false);
        return names;
    }

    /** Text made from some of the input's bytes: as UTF-8 when they are, else one character
        per byte. A NUL byte ends it, as it would end a field's text. */
    juce::String probeText (const uint8_t* data, size_t size)
    {
        const auto length = (int) std::min (size, maxProbeBytes);
        const auto* bytes = reinterpret_cast<const char*> (data);

        if (juce::CharPointer_UTF8::isValidString (bytes, length))
            return juce::String::fromUTF8 (bytes, length);

        juce::String text;
        for (int i = 0; i < length && data[i] != 0; ++i)
            text << juce::String::charToString ((juce::juce_wchar) data[i]);
        return text;
    }

    /** The text as it reads back from any XML file: the parser turns CR LF and CR into LF, as
        XML requires, and JUCE's writer puts a CR into a text as it is. */
    juce::String withXmlLineEnds (const juce::String& text)
    {
        return text.replace ("\r\n", "\n").replace ("\r", "\n");
    }

    juce::StringArray valuesOf (const plistManager& store, const juce::StringArray& names)
    {
        juce::StringArray values;
        for (auto& name : names)
            values.add (store.getKey (name));
        return values;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static AssertionsFail logger;
    juce::Logger::setCurrentLogger (&logger);

    workFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("orvalo-fuzz", "", false);
    if (! workFolder.createDirectory())
        fail ("could not create the work folder", workFolder.getFullPathName());
    std::atexit (cleanUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto list = workFolder.getChildFile (listName);
    const auto copy = workFolder.getChildFile (copyName);
    const auto again = workFolder.getChildFile (againName);
    copy.deleteFile();
    again.deleteFile();
    putBytes (list, data, size);

    const std::string original (reinterpret_cast<const char*> (data), size);

    // The name comes from the input's start, the value from its end, so the mutations reach
    // the writer's escaping as well as the reader. (A name must survive the file unchanged
    // to be found again: see withXmlLineEnds, and a name of white space alone is not kept.)
    auto inputName = withXmlLineEnds (probeText (data, size));
    if (inputName.trim().isEmpty())
        inputName = "Orvalo Probe";
    const auto inputValue = size > maxProbeBytes ? probeText (data + size - maxProbeBytes, maxProbeBytes) : inputName;
    const juce::StringArray probes { pluginsKey, userKey, "Orvalo Data Path", "A", inputName };

    plistManager store;
    store.readFile (list.getFullPathName());
    const bool unreadable = store.couldNotRead();
    valuesOf (store, probes);

    store.setKey (pluginsKey, "/Library/Audio/Plug-Ins");
    store.addKey (userKey, "none (optional)");
    store.setKey (inputName, inputValue);
    const auto recorded = valuesOf (store, probes);

    store.writeFile (copy.getFullPathName());
    store.writeFile (list.getFullPathName());

    if (unreadable)
    {
        if (bytesOf (list) != original)
            fail ("a list that could not be read was written over");
    }
    else if (bytesOf (list) != bytesOf (copy))
    {
        fail ("the list and the second file differ after the same write");
    }

    const juce::StringArray expectedNames { copyName, listName };
    if (namesInFolder() != expectedNames)
        fail ("files left beside the list", namesInFolder().joinIntoString (", "));

    const auto written = bytesOf (copy);

    plistManager reread;
    reread.readFile (copy.getFullPathName());
    if (reread.couldNotRead())
        fail ("the store could not read what it wrote", juce::String (written));

    // White space alone is not kept as a text by the reader (as between elements), so a
    // value of only white space reads back empty.
    auto expected = recorded;
    for (auto& value : expected)
        value = value.trim().isEmpty() ? juce::String() : withXmlLineEnds (value);

    const auto readBack = valuesOf (reread, probes);
    if (readBack != expected)
        fail ("values changed on the way through the file",
              "recorded: " + expected.joinIntoString (" | ") + "\nread back: " + readBack.joinIntoString (" | "));

    // The first write may still change the form (an empty text written as a start and an end
    // tag reads back as an empty element); from then on the bytes must stay the same.
    reread.writeFile (again.getFullPathName());
    const auto settled = bytesOf (again);

    plistManager rereadAgain;
    rereadAgain.readFile (again.getFullPathName());
    if (rereadAgain.couldNotRead() || valuesOf (rereadAgain, probes) != expected)
        fail ("a list written twice reads back otherwise", juce::String (settled));

    rereadAgain.writeFile (again.getFullPathName());
    if (bytesOf (again) != settled)
        fail ("writing what was read gave other bytes", juce::String (settled) + "\n---\n" + juce::String (bytesOf (again)));

    return 0;
}
