/*
 * Turns a map of file names and contents into an ArtBundle that needs no files on disk. make()
 * copies the map into static storage owned by the template instance, derives a resource name for
 * each file and returns pointers into that storage together with lookup(). A bundle therefore
 * holds good only until make() runs again with the same N, so bundles needed side by side take
 * different numbers.
 */
#pragma once

#include "family/art/ArtBundle.h"

#include <map>
#include <string>
#include <vector>

namespace ostrel::family::art::testbundles
{
// A bundle of in-memory files; each instance number has its own lookup function.
template <int N>
struct TestBundle
{
    static std::vector<std::string>& fileNames()
    {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& resourceNames()
    {
        static std::vector<std::string> v;
        return v;
    }
    static std::map<std::string, std::string>& data()
    {
        static std::map<std::string, std::string> m;
        return m;
    }
    static std::vector<const char*>& filePointers()
    {
        static std::vector<const char*> v;
        return v;
    }
    static std::vector<const char*>& resourcePointers()
    {
        static std::vector<const char*> v;
        return v;
    }

    // Expects a resource name, not a file name. The size is zeroed first, so a null or unknown
    // name leaves 0 beside the null result.
    static const char* lookup (const char* name, int& size)
    {
        size = 0;
        if (name == nullptr)
            return nullptr;
        const auto it = data().find (name);
        if (it == data().end())
            return nullptr;
        size = static_cast<int> (it->second.size());
        return it->second.data();
    }

    // "knob-big.png" becomes "knobbig_png": dots turn into underscores and other punctuation is
    // dropped.
    static std::string resourceNameOf (const std::string& file)
    {
        std::string out;
        for (char c : file)
            if (c == '.')
                out += '_';
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
                out += c;
        return out;
    }

    static ArtBundle make (const std::map<std::string, std::string>& files)
    {
        fileNames().clear();
        resourceNames().clear();
        data().clear();
        for (const auto& f : files)
        {
            fileNames().push_back (f.first);
            resourceNames().push_back (resourceNameOf (f.first));
            data()[resourceNames().back()] = f.second;
        }
        filePointers().clear();
        resourcePointers().clear();
        // Pointers are taken only once both lists are complete, because a growing vector moves its
        // strings and would leave earlier c_str() results dangling.
        for (size_t i = 0; i < fileNames().size(); ++i)
        {
            filePointers().push_back (fileNames()[i].c_str());
            resourcePointers().push_back (resourceNames()[i].c_str());
        }
        return { resourcePointers().data(), filePointers().data(), static_cast<int> (fileNames().size()), &lookup };
    }
};
} // namespace ostrel::family::art::testbundles
