#include "install/ThreadWithProgressWindowEx.h"

#include "install/InstallLogFile.h"
#include "install/TreeWalker.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace
{
    constexpr int cancelTimeoutMs = 10000;

    // A plug-in entry weighs this much in the counters, whatever it holds: 4 from processFile
    // and 1 more when its line is logged.
    constexpr int pluginWeight = 5;
    constexpr int pluginWeightInProcessFile = pluginWeight - 1;

    const char* const resultIndent = "      ";

    // What a line says when the chosen folder is no full path ("...", "none (optional)", a
    // relative path): it would name a place below whatever the working folder happens to be.
    const char* const notAFullPath = "not a full folder path";

    /** The path of `relativePath` below the chosen folder `parent`; empty when `parent` is no
        full path (an empty one included, which would otherwise put the product at the top of
        the disk). */
    std::string childPath (const juce::String& parent, const juce::String& relativePath)
    {
        if (parent.isEmpty() || ! juce::File::isAbsolutePath (parent))
            return {};
        return juce::File (parent).getChildFile (relativePath).getFullPathName().toStdString();
    }

    bool isAscii (std::string_view text)
    {
        return std::all_of (text.begin(), text.end(), [] (char c) { return (unsigned char) c < 0x80; });
    }

    /** Compares a name from a listing with one of ours, ignoring case as juce::String does
        (which also folds letters such as a long s); plain ASCII names are compared directly. */
    bool equalsIgnoringCase (std::string_view name, std::string_view ours)
    {
        if (! isAscii (name))
            return juce::String::fromUTF8 (name.data(), (int) name.size())
                       .compareIgnoreCase (juce::String::fromUTF8 (ours.data(), (int) ours.size())) == 0;

        return name.size() == ours.size()
            && std::equal (name.begin(), name.end(), ours.begin(), [] (char a, char b)
               {
                   return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a)
                       == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b);
               });
    }

    /** A name as its log line shows it: a line feed, carriage return or other control character
        in a name would break the line in two (or forge a line), so each shows as "?". */
    juce::String shownName (std::string_view name)
    {
        auto shown = juce::String::fromUTF8 (name.data(), (int) name.size());
        if (std::none_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c < 0x20 || c == 0x7f; }))
            return shown;

        juce::String replaced;
        for (auto character : shown)
            replaced += (character < 0x20 || character == 0x7f) ? (juce::juce_wchar) '?' : character;
        return replaced;
    }

    bool isLeftOutOfTotal (std::string_view name)
    {
        for (std::string_view excluded : { "version.txt", "readme.txt", ".DS_Store", "install log.txt" })
            if (equalsIgnoringCase (name, excluded))
                return true;
        return false;
    }

    struct DataCategory
    {
        const char* folder;
        const char* header;
        bool alwaysReplace;
        std::vector<std::string_view> extensions;
    };

    const std::vector<DataCategory>& dataCategories()
    {
        static const std::vector<DataCategory> categories {
            { "Skins",     ">\n> processing skin files",    false, { ".png", ".xml", ".psd", ".txt" } },
            { "Extras",    ">\n> processing extra files",   true,  { ".txt", ".hvxtplt" } },
            { "SoundSets", ">\n> processing soundset files", false, { ".wav", ".orvalosnd", ".txt", ".aiff", ".sfz" } },
            { "Presets",   ">\n> processing preset files",  false, { ".hvxpreset", ".qmxpreset", ".sklpreset", ".txt" } },
        };
        return categories;
    }

    /** The extension as juce::File sees it: from the name's last dot, that dot included. */
    bool hasExtensionOf (std::string_view name, const std::vector<std::string_view>& extensions)
    {
        const auto dot = name.rfind ('.');
        if (dot == std::string_view::npos)
            return false;

        const auto extension = name.substr (dot);
        for (auto& accepted : extensions)
            if (equalsIgnoringCase (extension, accepted))
                return true;
        return false;
    }
}

ThreadWithProgressWindowEx::ThreadWithProgressWindowEx (MainContentComponent* ownerToUse)
    : juce::ThreadWithProgressWindow ("... Installing ...", true, true, cancelTimeoutMs, juce::String(), nullptr),
      owner (ownerToUse),
      copier ([this] { return threadShouldExit(); })
{
}

ThreadWithProgressWindowEx::~ThreadWithProgressWindowEx()
{
    logStream.reset();
}

void ThreadWithProgressWindowEx::run()
{
    auto log = InstallLogFile::create();
    logFile = log.file;
    logStream = std::move (log.stream);

    updatedFiles = 0;
    totalFiles = 0;

    // The run owns its folders while it lasts: each is opened once for all its entries.
    copier.keepFoldersOpen (true);
    const juce::ScopeGuard closeFolders { [this] { copier.keepFoldersOpen (false); } };

    TreeWalker::walk (juce::File (sourcePath), TreeWalker::Depth::allLevels, [this] (const TreeWalker::Entry& entry)
    {
        if (entry.kind != TreeWalker::Kind::folder && ! isLeftOutOfTotal (entry.name))
            ++totalFiles;
        return true;
    });

    for (auto& line : { "> total number of files to be processed: " + juce::String (totalFiles),
                        "> source path: " + sourcePath,
                        "> plugins path: " + pluginsPath,
                        "> data path: " + dataPath,
                        juce::String (">\n> processing plugin files") })
        if (updateLog (line, false))
            return;

    if (! installPlugins() || ! installDataFiles())
        return;

    if (resetUserSettings)
    {
        if (updateLog ("> reset user settings: deleting Main Settings.xml file", false))
            return;
        if (const auto settingsFile = childPath (dataPath, "Main Settings.xml"); ! settingsFile.empty())
            juce::File (juce::String::fromUTF8 (settingsFile.c_str())).deleteFile();
    }

    for (auto& line : { juce::String (">\n> installation Finished !"),
                        "      total number of files processed: " + juce::String (processedFiles),
                        "      total number of files updated: " + juce::String (updatedFiles) })
        if (updateLog (line, false))
            return;

    if (logStream != nullptr)
        logStream->flush();
    logStream.reset();
}

bool ThreadWithProgressWindowEx::installPlugins()
{
    for (auto* category : { "Components", "VST", "VST3" })
    {
        const auto folder = juce::File (sourcePath).getChildFile ("plugins").getChildFile (category);
        const auto destination = childPath (pluginsPath, category);

        // A bundle is one entry: the walk stays at the top of the category folder.
        const bool finished = TreeWalker::walk (folder, TreeWalker::Depth::topLevelOnly, [&] (const TreeWalker::Entry& entry)
        {
            if (equalsIgnoringCase (entry.name, ".DS_Store"))
                return true;
            return ! handle (destination, entry, true, false);
        }, reportUnlisted());

        if (! finished)
            return false;
    }
    return true;
}

bool ThreadWithProgressWindowEx::installDataFiles()
{
    const auto sourceData = juce::File (sourcePath).getChildFile ("data");

    for (auto& category : dataCategories())
    {
        if (updateLog (category.header, false))
            return false;

        // Resolved once per category: each file only appends its sub-folders (plain names from
        // the listing, never "." or ".."), which spares a path parse per file.
        const auto categoryDestination = childPath (dataPath, category.folder);
        std::string destination;

        const bool finished = TreeWalker::walk (sourceData.getChildFile (category.folder), TreeWalker::Depth::allLevels,
                                                [&] (const TreeWalker::Entry& entry)
        {
            if (entry.kind == TreeWalker::Kind::folder)
                return true;

            if (! hasExtensionOf (entry.name, category.extensions))
                return true;

            // The file keeps its sub-folders below the category's folder.
            destination = categoryDestination;
            if (const auto slash = entry.relativePath.rfind ('/'); ! destination.empty() && slash != std::string_view::npos)
                (destination += '/') += entry.relativePath.substr (0, slash);
            return ! handle (destination, entry, false, category.alwaysReplace);
        }, reportUnlisted());

        if (! finished)
            return false;
    }
    return true;
}

TreeWalker::Unlisted ThreadWithProgressWindowEx::reportUnlisted()
{
    // What lies in a folder that cannot be listed is neither installed nor counted: the line
    // says so, so that nothing is left out silently.
    return [this] (const juce::File& folder, const juce::String& reason)
    {
        return ! updateLog (resultIndent + shownName (folder.getFileName().toStdString()) + " - folder not listed - " + reason + " ERROR", false);
    };
}

bool ThreadWithProgressWindowEx::handle (const std::string& destinationFolder, const TreeWalker::Entry& entry,
                                         bool isPluginBundle, bool alwaysReplace)
{
    const auto line = installEntry (destinationFolder, { entry.folder(), entry.name }, entry.kind == TreeWalker::Kind::file,
                                    isPluginBundle, alwaysReplace);
    return updateLog (line, true);
}

juce::String ThreadWithProgressWindowEx::processFile (juce::String destinationFolder, juce::File sourceFile,
                                                      bool isPluginBundle, bool alwaysReplace)
{
    std::string destination;
    if (destinationFolder.isNotEmpty() && juce::File::isAbsolutePath (destinationFolder))
        destination = juce::File (destinationFolder).getFullPathName().toStdString();

    const auto sourceFolder = sourceFile.getParentDirectory().getFullPathName().toStdString();
    const auto sourceName = sourceFile.getFileName().toStdString();
    return installEntry (destination, { sourceFolder, sourceName }, false, isPluginBundle, alwaysReplace);
}

juce::String ThreadWithProgressWindowEx::installEntry (const std::string& destinationFolder, ItemCopier::Place source,
                                                       bool sourceListedAsFile, bool isPluginBundle, bool alwaysReplace)
{
    if (isPluginBundle)
        processedFiles += pluginWeightInProcessFile;

    juce::String line = resultIndent + shownName (source.name) + " - ";
    if (destinationFolder.empty())
        return line + " copied" + " - " + notAFullPath;

    // The target keeps the source's name, joined as text: a name beginning with "~" is no
    // home folder here.
    const ItemCopier::Place target { destinationFolder, source.name };
    const auto targetState = copier.stateAt (target);

    // The source is looked at only when there is a target to compare it with.
    std::optional<ItemCopier::ItemState> sourceState;
    if (targetState.has_value())
        sourceState = copier.stateAt (source);

    if (! targetState.has_value())
        line << " copied";
    else if (sourceState.has_value() && sourceState->isSameItemAs (*targetState))
        return line + "ignored"; // the destination is the source itself: there is nothing to install
    else if (replaceAllFiles || alwaysReplace)
        line << " replaced";
    // Whole seconds: a copy on a file system with coarser or finer times still compares as equal.
    else if (targetState->modificationSeconds < (sourceState.has_value() ? sourceState->modificationSeconds : 0))
        line << "updated";
    else
        return line + "ignored";

    if (! targetState.has_value() && ! copier.folderExists (destinationFolder))
    {
        const auto created = ItemCopier::createFolder (juce::File (juce::String::fromUTF8 (destinationFolder.c_str())));
        if (created.failed())
            return line + " - " + created.getErrorMessage();
        line << " - also created folder - ";
    }

    const auto folderAtTarget = isPluginBundle ? ItemCopier::FolderAtTarget::replace
                                               : ItemCopier::FolderAtTarget::keepUnlessEmpty;
    const auto copied = copier.replaceItemAt (source, target, folderAtTarget, sourceState, targetState, sourceListedAsFile);
    if (copied.failed())
        return line + " ERROR";

    updatedFiles += isPluginBundle ? pluginWeight : 1;
    return line + " OK";
}

bool ThreadWithProgressWindowEx::updateLog (juce::String text, bool countAsProcessed)
{
    // Without a log file the install still runs; its lines are simply not kept.
    if (logStream != nullptr)
        logStream->writeText (text + "\n", false, false, "\r\n");

    if (countAsProcessed)
    {
        ++processedFiles;
        // With nothing counted (only empty bundles, say) there is nothing left to wait for.
        setProgress (totalFiles > 0 ? (double) processedFiles / (double) totalFiles : 1.0);
    }

    return threadShouldExit();
}
