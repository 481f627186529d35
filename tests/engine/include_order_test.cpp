// The engine's files include each other in a line, without a cycle: a module (a header and
// its source file) may include only modules further down (ffmpeg/README.md shows the line).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using Graph = std::map<std::string, std::set<std::string>>;

// Module name (file name without its extension) → the engine modules its files include.
Graph EngineIncludeGraph() {
    Graph graph;
    const std::regex include(R"(#include\s+"ffmpeg/(\w+)\.h")");
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(REELSMITH_SOURCE_DIR) / "ffmpeg")) {
        const fs::path& path = entry.path();
        if (path.extension() != ".h" && path.extension() != ".cpp") continue;
        const std::string module = path.stem().string();
        graph[module];
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), include), end; it != end;
             ++it) {
            const std::string target = (*it)[1];
            if (target != module) graph[module].insert(target);
        }
    }
    return graph;
}

// A cycle of the graph written "a -> b -> a", or "" when there is none.
std::string FindCycle(const Graph& graph) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        const auto found = graph.find(module);
        if (found != graph.end()) {
            for (const std::string& next : found->second) {
                if (!cycle.empty()) break;
                if (state[next] == 1) {
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end();
                         ++at) {
                        cycle += *at + " -> ";
                    }
                    cycle += next;
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, targets] : graph) {
        if (cycle.empty() && state[module] == 0) visit(module);
    }
    return cycle;
}

TEST(EngineIncludeOrder, FindsACycleWhereThereIsOne) {
    const Graph cyclic = {{"options", {"input"}}, {"input", {"run_report", "options"}}};
    EXPECT_EQ(FindCycle(cyclic), "input -> options -> input");
    const Graph line = {
        {"options", {"input", "output"}}, {"input", {"streams"}}, {"output", {"streams"}}};
    EXPECT_EQ(FindCycle(line), "");
}

TEST(EngineIncludeOrder, EngineFilesFormNoCycle) {
    const Graph graph = EngineIncludeGraph();
    ASSERT_GT(graph.size(), 10u) << "the engine's sources were not found";
    EXPECT_EQ(FindCycle(graph), "");
}

// The stages follow one another in this order; none includes a stage before it.
TEST(EngineIncludeOrder, StagesIncludeOnlyLaterStages) {
    const std::vector<std::string> line = {"options",      "input", "output", "transcode",
                                           "stream_setup", "video", "audio",  "packets"};
    const Graph graph = EngineIncludeGraph();
    for (size_t i = 0; i < line.size(); ++i) {
        const auto found = graph.find(line[i]);
        ASSERT_NE(found, graph.end()) << line[i];
        for (size_t earlier = 0; earlier < i; ++earlier) {
            EXPECT_EQ(found->second.count(line[earlier]), 0u)
                << line[i] << " includes " << line[earlier];
        }
    }
}

}  // namespace
