#include "plistManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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
        auto size = bytes.getSize();

        if (std::memchr (data, 0, size) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
            return std::nullopt;

        // The byte-order mark is skipped here: JUCE's createStringFromData reads past the end
        // of a file that holds nothing else.
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        {
            data += 3;
            size -= 3;
        }

        return juce::String::fromUTF8 (data, (int) size);
    }

    // Deeper than any settings list goes. JUCE's parser, and XmlElement's copy, writer and
    // destructor, recurse once per level: a much deeper document would overflow the stack.
    constexpr size_t maxNestingDepth = 256;

    // Entities are resolved while parsing; this bounds what their references may add up to,
    // so a small file cannot expand into gigabytes.
    constexpr size_t maxEntityExpansionBytes = 1 << 24;

    bool startsWith (const char* at, const char* end, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - at) >= length && std::memcmp (at, prefix, length) == 0;
    }

    /** Where `what` begins at or after `from`, or `end`. */
    const char* find (const char* from, const char* end, const char* what)
    {
        return std::search (from, end, what, what + std::strlen (what));
    }

    bool isAsciiSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    const char* skipSpace (const char* p, const char* end)
    {
        while (p < end && isAsciiSpace (*p))
            ++p;
        return p;
    }

    /** Past the comments, processing instructions and white space at p; null when one of
        them is not closed. `instructionSkipped` tells whether any of them was an instruction. */
    const char* skipCommentsAndInstructions (const char* p, const char* end, bool& instructionSkipped)
    {
        instructionSkipped = false;
        for (;;)
        {
            p = skipSpace (p, end);
            const bool isInstruction = startsWith (p, end, "<?");

            if (! isInstruction && ! startsWith (p, end, "<!--"))
                return p;

            instructionSkipped = instructionSkipped || isInstruction;

            const auto* close = isInstruction ? "?>" : "-->";
            p = find (p + (isInstruction ? 2 : 4), end, close);
            if (p == end)
                return nullptr;
            p += std::strlen (close);
        }
    }

    /** The end of the name at p, by the characters JUCE's parser takes into one. */
    const char* endOfName (const char* p, const char* end)
    {
        while (p < end && ((unsigned char) *p >= 0x80 || juce::CharacterFunctions::isLetterOrDigit (*p)
                           || std::strchr ("_-:.", *p) != nullptr))
            ++p;
        return p;
    }

    bool isXmlName (const char* start, const char* end)
    {
        return start < end && juce::XmlElement::isValidXmlName (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)));
    }

    /** The length of the longest entity that a document type declaration's internal subset
        defines, or nothing when one is not a plain replacement text. JUCE's parser reads an
        external entity (or an external subset) from the file system, resolves references
        inside entity texts without a limit on recursion, and parses an entity text holding
        markup as elements: none of that belongs in a settings list. */
    std::optional<size_t> longestPlainEntity (const juce::String& docType)
    {
        const auto subsetStart = docType.indexOfChar ('[');
        if (subsetStart < 0)
            return size_t { 0 };

        const auto subsetEnd = docType.lastIndexOfChar (']');
        if (subsetEnd < subsetStart)
            return std::nullopt;

        const auto subset = docType.substring (subsetStart + 1, subsetEnd);
        if (subset.containsChar ('%'))
            return std::nullopt;

        juce::StringArray tokens;
        tokens.addTokens (subset, true);

        size_t longest = 0;

        for (int i = 0; i < tokens.size(); ++i)
        {
            if (! tokens[i].equalsIgnoreCase ("<!ENTITY"))
                continue;

            const auto value = tokens[i + 2].trimCharactersAtEnd (">").trim();

            if (! value.isQuotedString() || value.containsAnyOf ("&<"))
                return std::nullopt;

            longest = std::max (longest, (size_t) value.unquoted().getNumBytesAsUTF8());
        }

        return longest;
    }

    /** True when the text is one document element that JUCE's parser reads as it stands:
        start and end tags that pair up by name (ASCII case aside), valid names, no deeper
        than maxNestingDepth, nothing but declarations, comments, processing instructions and
        white space around it, no text right after an instruction inside it, and only plain
        entities (longestPlainEntity) whose references cannot add up to more than
        maxEntityExpansionBytes. JUCE's parser checks none of this: it pairs end tags by
        position only, asserts on a bad name, and recurses without a limit. */
    bool hasSoundStructure (const juce::String& text)
    {
        const char* p = text.toRawUTF8();
        const char* const end = p + text.getNumBytesAsUTF8();

        std::vector<std::pair<const char*, const char*>> open;
        bool documentElementSeen = false;
        size_t longestEntity = 0;
        size_t references = 0;

        while (p < end)
        {
            if (*p != '<')
            {
                if (open.empty() && ! isAsciiSpace (*p))
                    return false;

                references += *p == '&' ? 1 : 0;
                ++p;
                continue;
            }

            if (startsWith (p, end, "<?") || startsWith (p, end, "<!--"))
            {
                bool instructionSkipped = false;
                p = skipCommentsAndInstructions (p, end, instructionSkipped);
                if (p == nullptr)
                    return false;

                // Inside an element, JUCE's parser loops for ever on text that follows a
                // processing instruction, even one behind comments (it steps back to the
                // instruction to read the text).
                if (instructionSkipped && ! open.empty() && p < end && *p != '<')
                    return false;

                continue;
            }

            if (startsWith (p, end, "<![CDATA["))
            {
                p = find (p, end, "]]>");
                if (open.empty() || p == end)
                    return false;
                p += 3;
                continue;
            }

            if (startsWith (p, end, "<!DOCTYPE"))
            {
                // Ends where JUCE's parser ends it: at the '>' that balances the '<'s.
                const auto* start = p;
                int depth = 0;
                do
                {
                    depth += *p == '<' ? 1 : (*p == '>' ? -1 : 0);
                    ++p;
                } while (depth > 0 && p < end);

                const auto entity = longestPlainEntity (juce::String::fromUTF8 (start, (int) (p - start)));
                if (depth > 0 || documentElementSeen || ! entity.has_value())
                    return false;

                longestEntity = *entity;
                continue;
            }

            if (startsWith (p, end, "</"))
            {
                const auto* name = p + 2;
                const auto* nameEnd = endOfName (name, end);
                p = skipSpace (nameEnd, end);

                // ASCII letter case is not compared, as the dictionary is found in any case.
                if (p == end || *p != '>' || open.empty()
                    || ! std::equal (name, nameEnd, open.back().first, open.back().second,
                                     [] (char a, char b) { return juce::CharacterFunctions::toLowerCase (a) == juce::CharacterFunctions::toLowerCase (b); }))
                    return false;

                open.pop_back();
                ++p;
                continue;
            }

            // A start tag.
            if (open.empty() && documentElementSeen)
                return false;

            const auto* name = p + 1;
            const auto* nameEnd = endOfName (name, end);
            if (! isXmlName (name, nameEnd))
                return false;

            p = nameEnd;
            documentElementSeen = true;

            for (;;)
            {
                p = skipSpace (p, end);

                if (startsWith (p, end, "/>"))
                {
                    p += 2;
                    break;
                }

                if (startsWith (p, end, ">"))
                {
                    open.emplace_back (name, nameEnd);
                    if (open.size() > maxNestingDepth)
                        return false;
                    ++p;
                    break;
                }

                const auto* attribute = p;
                p = endOfName (attribute, end);
                if (! isXmlName (attribute, p))
                    return false;

                p = skipSpace (p, end);
                if (p == end || *p != '=')
                    return false;

                p = skipSpace (p + 1, end);
                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto* valueEnd = std::find (p + 1, end, *p);
                if (valueEnd == end)
                    return false;

                references += (size_t) std::count (p, valueEnd, '&');
                p = valueEnd + 1;
            }
        }

        return documentElementSeen && open.empty() && references * longestEntity <= maxEntityExpansionBytes;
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

        // A byte-order mark with nothing but white space after it is an empty file too.
        if (text->trim().isEmpty())
            return ReadOutcome::empty;

        if (! hasSoundStructure (*text))
            return ReadOutcome::unreadable;

        // Parsed from the text alone, with no input source: the parser then has no way to
        // read any other file (an external entity or document type) into the list.
        juce::XmlDocument document (*text);

        auto root = document.getDocumentElement (false);

        // The parser hands back what it had when it met an error: keeping that part would
        // lose the rest of the file on the next write. (A list cut short is already refused
        // by the structure check above.)
        if (root == nullptr || document.getLastParseError().isNotEmpty())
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
