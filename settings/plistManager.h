#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** One of the product's property-list settings files, in its XML form.

    The store keeps only the file's top-level dictionary. Its children are the entries in
    document order: a "key" element holding the entry's name, then the value element. Values
    of every type that were read (numbers, booleans, dates, data, arrays, dictionaries) stay
    as they are and are written back; the store itself only records "string" values.

    A file that holds something this store cannot read as an XML property list is never
    written over by the store that tried to read it, so a list the product keeps in another
    form survives an install untouched. */
class plistManager
{
public:
    /** Starts with an empty dictionary. */
    plistManager();
    ~plistManager();

    /** Reads the file's dictionary in place of the one held.

        - A path that names nothing (or an empty path) leaves the dictionary as it is.
        - A file holding nothing but white space reads as an empty dictionary.
        - An XML document whose element is "dict" (in any letter case) gives that element;
          otherwise its first direct child "dict" is taken. Comments, processing
          instructions and white space between elements are dropped.
        - Anything else (not XML, cut short, a binary list, no dictionary, a folder, a file
          that cannot be opened) leaves an empty dictionary, sets couldNotRead(), and makes
          writeFile refuse that path for the rest of this store's life.

        Always returns true. */
    bool readFile (juce::String path);

    /** True when the latest readFile met a path that holds something it could not read. */
    bool couldNotRead() const noexcept { return lastReadFailed; }

    /** The value of the first entry whose "key" element's text equals `name` exactly
        (letter case counts). That is all text inside the value element run together: an
        array or dictionary gives its items' texts joined, a boolean gives an empty string.
        Empty when no key matches or when the matching key is the dictionary's last child. */
    juce::String getKey (juce::String name) const;

    /** Appends an entry with a "string" value. An entry of the same name that is already
        there stays, and getKey keeps returning the earlier one. */
    void addKey (juce::String name, juce::String value);

    /** Records a string entry so that the next getKey(name) returns `value`.

        - The first entry called `name` has a "string" value: its text is replaced in place,
          and later entries of that name with "string" values are removed, so that no stale
          copy is left for a reader that takes the last entry of a name.
        - The first entry called `name` is a key with no value after it: a "string" value
          is added after it.
        - The first entry called `name` has a value of another type: nothing changes, since
          the product wrote that value and it is not ours to retype or shadow.
        - No entry called `name`: appended as addKey does. */
    void setKey (juce::String name, juce::String value);

    /** Writes the dictionary as the whole document, replacing the file through a temporary
        file beside it, so a write that fails leaves an existing file as it was. Nothing is
        reported and no folder is created. Writes nothing for an empty path, for a path that
        readFile found unreadable, or when something other than a regular file is there. A
        symbolic link is written through, so the link stays. */
    void writeFile (juce::String path);

private:
    juce::XmlElement* findKey (const juce::String& name) const;

    std::unique_ptr<juce::XmlElement> dictElement;
    juce::Array<juce::File> unreadableFiles;
    bool lastReadFailed = false;

    JUCE_DECLARE_NON_COPYABLE (plistManager)
};
