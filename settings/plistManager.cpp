#include "plistManager.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace
{
    const char* const dictTag = "dict";
    const char* const keyTag = "key";
    const char* const stringTag = "string";

    const char* const plistDocType = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

    // The writer wraps only start tags whose attributes run longer than this; the
    // property-list form has none that long.
    constexpr int lineWrapLength = 60;

    // Deeper chains than this are taken for a loop of links.
    constexpr int maxLinksToFollow = 16;

    juce::File fileFromPath (const juce::String& path)
    {
        // Same file as juce::File (path), but a relative path is taken from the working
        // folder without the debug assertion that juce::File raises for it.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** The file that a chain of symbolic links ends at; a null File for a loop. */
    juce::File followLinks (juce::File file)
    {
        for (int i = 0; file.isSymbolicLink(); ++i)
        {
            if (i == maxLinksToFollow)
                return {};

            file = file.getLinkedTarget();
        }

        return file;
    }

    bool isRegularFile (const juce::File& file)
    {
        // juce::File::existsAsFile is also true for pipes and devices.
        std::error_code error;
        return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
    }

    // Property lists are case-sensitive, but the dictionary is found in any letter case.
    // (XmlElement::hasTagName would assert on a case mismatch.)
    bool isDict (const juce::XmlElement& element)
    {
        return element.getTagName().equalsIgnoreCase (dictTag);
    }

    juce::XmlElement* nextNonTextSibling (const juce::XmlElement& element)
    {
        auto* next = element.getNextElement();

        while (next != nullptr && next->isTextElement())
            next = next->getNextElement();

        return next;
    }

    std::unique_ptr<juce::XmlElement> makeStringElement (const juce::String& tag, const juce::String& text)
    {
        auto element = std::make_unique<juce::XmlElement> (tag);
        element->addTextElement (text);
        return element;
    }

    bool holdsOnlyWhiteSpace (const juce::MemoryBlock& bytes)
    {
        for (auto byte : bytes)
            if (! juce::CharacterFunctions::isWhitespace (byte))
                return false;

        return true;
    }

    bool startsWithUtf16ByteOrderMark (const juce::MemoryBlock& bytes)
    {
        return bytes.getSize() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes.getData())
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes.getData()));
    }

    /** The file's text, or nothing when it is not text that an XML property list can be:
        a NUL byte (a binary list) or bytes that are not UTF-8 (text the parser would read
        wrongly and the writer would then store wrongly). */
    std::optional<juce::String> decodeText (const juce::MemoryBlock& bytes)
    {
        if (startsWithUtf16ByteOrderMark (bytes))
            return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();

        if (std::memchr (data, 0, size) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
            return std::nullopt;

        return juce::String::createStringFromData (data, (int) size);
    }

    /** True when the text ends where the document element `root` ends, after any comments
        and processing instructions. JUCE's parser does not match end tags by name and
        takes an end tag cut off before its '>' as complete, so a list cut short inside its
        last end tags would otherwise parse without an error. */
    bool endsWithDocumentElement (juce::String text, const juce::XmlElement& root)
    {
        for (;;)
        {
            text = text.trimEnd();

            if (text.endsWith ("-->") && text.contains ("<!--"))
                text = text.upToLastOccurrenceOf ("<!--", false, false);
            else if (text.endsWith ("?>") && text.contains ("<?"))
                text = text.upToLastOccurrenceOf ("<?", false, false);
            else
                break;
        }

        if (! text.endsWithChar ('>'))
            return false;

        const auto endTag = text.fromLastOccurrenceOf ("<", true, false);

        if (endTag.endsWith ("/>"))
            return root.getNumChildElements() == 0;

        // The letter case is not checked, as the dictionary is found in any case.
        return endTag.dropLastCharacters (1).trimEnd().equalsIgnoreCase ("</" + root.getTagName());
    }

    enum class ReadOutcome
    {
        dictionary,
        empty,
        unreadable
    };

    ReadOutcome readDictionary (const juce::File& file, std::unique_ptr<juce::XmlElement>& dict)
    {
        if (! isRegularFile (file))
            return ReadOutcome::unreadable;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return ReadOutcome::unreadable;

        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);

        if (in.getStatus().failed())
            return ReadOutcome::unreadable;

        if (holdsOnlyWhiteSpace (bytes))
            return ReadOutcome::empty;

        const auto text = decodeText (bytes);

        if (! text.has_value())
            return ReadOutcome::unreadable;

        juce::XmlDocument document (*text);
        // Lets external entities be found beside the file, as when parsing the file itself.
        document.setInputSource (new juce::FileInputSource (file));

        auto root = document.getDocumentElement (false);

        // The parser hands back what it had when it met an error (a list cut short, for
        // one): keeping that part would lose the rest of the file on the next write.
        if (root == nullptr || document.getLastParseError().isNotEmpty()
            || ! endsWithDocumentElement (*text, *root))
            return ReadOutcome::unreadable;

        if (isDict (*root))
        {
            dict = std::move (root);
        }
        else
        {
            for (auto* child : root->getChildIterator())
            {
                if (isDict (*child))
                {
                    dict = std::make_unique<juce::XmlElement> (*child);
                    break;
                }
            }
        }

        if (dict == nullptr)
            return ReadOutcome::unreadable;

        // Written back as the lower-case tag that property-list readers expect.
        dict->setTagName (dictTag);
        return ReadOutcome::dictionary;
    }
}

plistManager::plistManager()
    : dictElement (std::make_unique<juce::XmlElement> (dictTag))
{
}

plistManager::~plistManager() = default;

bool plistManager::readFile (juce::String path)
{
    lastReadFailed = false;

    if (path.isEmpty())
        return true;

    const auto file = followLinks (fileFromPath (path));

    if (file == juce::File() || ! file.exists())
        return true;

    std::unique_ptr<juce::XmlElement> dict;

    switch (readDictionary (file, dict))
    {
        case ReadOutcome::dictionary:
            dictElement = std::move (dict);
            unreadableFiles.removeAllInstancesOf (file);
            break;

        case ReadOutcome::empty:
            dictElement = std::make_unique<juce::XmlElement> (dictTag);
            unreadableFiles.removeAllInstancesOf (file);
            break;

        case ReadOutcome::unreadable:
            dictElement = std::make_unique<juce::XmlElement> (dictTag);
            unreadableFiles.addIfNotAlreadyThere (file);
            lastReadFailed = true;
            break;
    }

    return true;
}

juce::XmlElement* plistManager::findKey (const juce::String& name) const
{
    for (auto* child : dictElement->getChildIterator())
        if (child->getTagName() == keyTag && child->getAllSubText() == name)
            return child;

    return nullptr;
}

juce::String plistManager::getKey (juce::String name) const
{
    if (auto* key = findKey (name))
        if (auto* value = nextNonTextSibling (*key))
            return value->getAllSubText();

    return {};
}

void plistManager::addKey (juce::String name, juce::String value)
{
    dictElement->addChildElement (makeStringElement (keyTag, name).release());
    dictElement->addChildElement (makeStringElement (stringTag, value).release());
}

void plistManager::setKey (juce::String name, juce::String value)
{
    auto* key = findKey (name);

    if (key == nullptr)
    {
        addKey (name, value);
        return;
    }

    auto* current = nextNonTextSibling (*key);

    if (current == nullptr)
    {
        dictElement->addChildElement (makeStringElement (stringTag, value).release());
        return;
    }

    if (current->getTagName() != stringTag)
        return;

    current->deleteAllChildElements();
    current->addTextElement (value);

    // Drop later string entries of the same name, so that a reader taking the last entry
    // of a name does not find the old choice; a later entry of another type stays.
    for (auto* element = nextNonTextSibling (*current); element != nullptr;)
    {
        auto* following = nextNonTextSibling (*element);
        const bool isStaleCopy = element->getTagName() == keyTag && element->getAllSubText() == name
                              && following != nullptr && following->getTagName() == stringTag;

        if (! isStaleCopy)
        {
            element = following;
            continue;
        }

        auto* afterPair = nextNonTextSibling (*following);
        dictElement->removeChildElement (element, true);
        dictElement->removeChildElement (following, true);
        element = afterPair;
    }
}

void plistManager::writeFile (juce::String path)
{
    if (path.isEmpty())
        return;

    const auto target = followLinks (fileFromPath (path));

    if (target == juce::File() || unreadableFiles.contains (target))
        return;

    // Moving the temporary file over a folder would remove an empty folder.
    if (target.exists() && ! isRegularFile (target))
        return;

    juce::XmlElement::TextFormat format;
    format.dtd = plistDocType;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = lineWrapLength;
    format.newLineChars = "\r\n";

    juce::MemoryOutputStream document;
    dictElement->writeTo (document, format);

    // This is XmlElement::writeTo (File) plus one check. JUCE's file stream does not report
    // a short write (a full disk, a file size limit), and a cut-off temporary file would
    // then replace the whole list. Failures are not reported: the file keeps what it had.
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return;

        out.write (document.getData(), document.getDataSize());
        out.flush();

        if (out.getStatus().failed())
            return;
    }

    if (temporary.getFile().getSize() != (juce::int64) document.getDataSize())
        return;

    temporary.overwriteTargetFileWithTemporary();
}
