#include "install/ThreadWithProgressWindowEx.h"

#include "install/InstallLogFile.h"
#include "install/TreeWalker.h"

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
    juce::String childPath (const juce::String& parent, const juce::String& relativePath)
    {
        if (parent.isEmpty() || ! juce::File::isAbsolutePath (parent))
            return {};
        return juce::File (parent).getChildFile (relativePath).getFullPathName();
    }

    /** A name as its log line shows it: a line feed, carriage return or other control character
        in a name would break the line in two (or forge a line), so each shows as "?". */
    juce::String shownName (const juce::String& name)
    {
        juce::String shown;
        for (auto character : name)
            shown += (character < 0x20 || character == 0x7f) ? (juce::juce_wchar) '?' : character;
        return shown;
    }

    /** `folder`'s entry `name`, joined as text: getChildFile would take a name beginning with
        "~" for a home folder, and a plain name (as a listing gives) needs no parsing at all. */
    juce::File childOf (const juce::File& folder, const juce::String& name)
    {
        const auto joined = juce::File::addTrailingSeparator (folder.getFullPathName()) + name;
        if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
            return juce::File (joined);
        return juce::File::createFileWithoutCheckingPath (joined);
    }

    bool isLeftOutOfTotal (const juce::String& name)
    {
        for (auto* excluded : { "version.txt", "readme.txt", ".DS_Store", "install log.txt" })
            if (name.compareIgnoreCase (excluded) == 0)
                return true;
        return false;
    }

    struct DataCategory
    {
        const char* folder;
        const char* header;
        bool alwaysReplace;
        juce::StringArray extensions;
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

    bool hasExtensionOf (const juce::File& file, const juce::StringArray& extensions)
    {
        const auto extension = file.getFileExtension();
        for (auto& accepted : extensions)
            if (extension.compareIgnoreCase (accepted) == 0)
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

    TreeWalker::walk (juce::File (sourcePath), TreeWalker::Depth::allLevels, [this] (const TreeWalker::Entry& entry)
    {
        if (entry.kind != TreeWalker::Kind::folder && ! isLeftOutOfTotal (entry.getName()))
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
        if (const auto settingsFile = childPath (dataPath, "Main Settings.xml"); settingsFile.isNotEmpty())
            juce::File (settingsFile).deleteFile();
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
            if (entry.getName().compareIgnoreCase (".DS_Store") == 0)
                return true;
            return ! handle (destination, entry.getFile(), true, false);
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

        const bool finished = TreeWalker::walk (sourceData.getChildFile (category.folder), TreeWalker::Depth::allLevels,
                                                [&] (const TreeWalker::Entry& entry)
        {
            if (entry.kind == TreeWalker::Kind::folder)
                return true;

            const auto file = entry.getFile();
            if (! hasExtensionOf (file, category.extensions))
                return true;

            // The file keeps its sub-folders below the category's folder.
            auto destination = categoryDestination;
            if (const auto slash = entry.relativePath.rfind ('/'); destination.isNotEmpty() && slash != std::string_view::npos)
                destination << "/" << juce::String::fromUTF8 (entry.relativePath.data(), (int) slash);
            return ! handle (destination, file, false, category.alwaysReplace);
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
        return ! updateLog (resultIndent + shownName (folder.getFileName()) + " - folder not listed - " + reason + " ERROR", false);
    };
}

bool ThreadWithProgressWindowEx::handle (const juce::String& destinationFolder, const juce::File& entry,
                                         bool isPluginBundle, bool alwaysReplace)
{
    return updateLog (processFile (destinationFolder, entry, isPluginBundle, alwaysReplace), true);
}

juce::String ThreadWithProgressWindowEx::processFile (juce::String destinationFolder, juce::File sourceFile,
                                                      bool isPluginBundle, bool alwaysReplace)
{
    if (isPluginBundle)
        processedFiles += pluginWeightInProcessFile;

    const auto name = sourceFile.getFileName();
    if (destinationFolder.isEmpty() || ! juce::File::isAbsolutePath (destinationFolder))
        return resultIndent + shownName (name) + " - " + " copied" + " - " + notAFullPath;

    const juce::File folder (destinationFolder);
    // Joined as text: getChildFile would take a name beginning with "~" for a home folder.
    const auto target = childOf (folder, name);
    juce::String line = resultIndent + shownName (name) + " - ";

    const auto targetState = ItemCopier::stateOf (target);
    const auto sourceState = ItemCopier::stateOf (sourceFile);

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

    if (! folder.isDirectory())
    {
        const auto created = ItemCopier::createFolder (folder);
        if (created.failed())
            return line + " - " + created.getErrorMessage();
        line << " - also created folder - ";
    }

    const auto folderAtTarget = isPluginBundle ? ItemCopier::FolderAtTarget::replace
                                               : ItemCopier::FolderAtTarget::keepUnlessEmpty;
    // Both items were just looked at; a missing source is left to the copy to report.
    const auto copied = sourceState.has_value() ? copier.replaceItem (sourceFile, target, folderAtTarget, *sourceState, targetState)
                                                : copier.replaceItem (sourceFile, target, folderAtTarget);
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
