#include "walk_start.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>
#include <utility>

#include "text_files.h"

namespace {

constexpr int none = -1;

// The families peeled down onto a child, then the families peeled up onto a
// parent whose spouse has parents: the two kinds of step that cost the
// engine the full genotype lists of both parents.
using PeelCost = std::pair<int, int>;

PeelCost operator+(const PeelCost& a, const PeelCost& b) {
    return {a.first + b.first, a.second + b.second};
}
PeelCost operator-(const PeelCost& a, const PeelCost& b) {
    return {a.first - b.first, a.second - b.second};
}

struct NuclearFamily {
    int father = none;
    int mother = none;
    std::vector<int> children;
};

// One pedigree's persons and nuclear families as the engine joins them.
class PedigreeGraph {
  public:
    // False when some parent id names nobody of the pedigree.
    bool build(const std::vector<WalkPerson>& persons) {
        std::vector<std::pair<std::string_view, int>> byId;
        byId.reserve(persons.size());
        for (std::size_t i = 0; i < persons.size(); ++i) {
            byId.emplace_back(persons[i].id, static_cast<int>(i));
        }
        std::sort(byId.begin(), byId.end());
        bool known = true;
        const auto indexOf = [&byId, &known](std::string_view id) {
            if (id == "0") {
                return none;
            }
            const auto at = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, none));
            if (at == byId.end() || at->first != id) {
                known = false;
                return none;
            }
            return at->second;
        };

        // (father, mother, child) sorted, so that each family's children are adjacent.
        std::vector<std::tuple<int, int, int>> parentage;
        founder_.assign(persons.size(), true);
        for (std::size_t i = 0; i < persons.size(); ++i) {
            const int father = indexOf(persons[i].father);
            const int mother = indexOf(persons[i].mother);
            if (father != none || mother != none) {
                founder_[i] = false;
                parentage.emplace_back(father, mother, static_cast<int>(i));
            }
        }
        if (!known || std::any_of(parentage.begin(), parentage.end(), [](const auto& entry) {
                return std::get<0>(entry) == none || std::get<1>(entry) == none;
            })) {
            return false;
        }
        std::sort(parentage.begin(), parentage.end());
        for (const auto& [father, mother, child] : parentage) {
            if (families_.empty() || families_.back().father != father ||
                families_.back().mother != mother) {
                families_.push_back({father, mother, {}});
            }
            families_.back().children.push_back(child);
        }
        return true;
    }

    std::size_t personCount() const { return founder_.size(); }
    bool isFounder(std::size_t person) const { return founder_[person]; }

    // The cost of each person as the start, or an empty list when the
    // persons and families do not form one tree: the walk's order is then
    // not what this estimate assumes, and the engine keeps the given start.
    std::vector<PeelCost> startCosts() const {
        const int persons = static_cast<int>(personCount());
        const int nodes = persons + static_cast<int>(families_.size());
        // Persons are nodes 0 .. persons - 1, families the nodes after them.
        std::vector<std::vector<int>> links(static_cast<std::size_t>(nodes));
        std::size_t edges = 0;
        for (std::size_t f = 0; f < families_.size(); ++f) {
            const int node = persons + static_cast<int>(f);
            for (const int member : members(families_[f])) {
                links[static_cast<std::size_t>(node)].push_back(member);
                links[static_cast<std::size_t>(member)].push_back(node);
                ++edges;
            }
        }
        if (nodes == 0 || edges != static_cast<std::size_t>(nodes - 1)) {
            return {};
        }

        // Breadth first from person 0; via is the node each node was reached from.
        std::vector<int> via(static_cast<std::size_t>(nodes), none);
        std::vector<int> order{0};
        via[0] = 0;
        for (std::size_t next = 0; next < order.size(); ++next) {
            for (const int linked : links[static_cast<std::size_t>(order[next])]) {
                if (via[static_cast<std::size_t>(linked)] == none) {
                    via[static_cast<std::size_t>(linked)] = order[next];
                    order.push_back(linked);
                }
            }
        }
        if (order.size() != static_cast<std::size_t>(nodes)) {
            return {};
        }

        // Each family is peeled onto its member nearest the start, so moving
        // the start across one family changes that family's step alone.
        std::vector<PeelCost> cost(personCount());
        for (std::size_t f = 0; f < families_.size(); ++f) {
            cost[0] = cost[0] + peelCost(f, via[persons + f]);
        }
        for (const int node : order) {
            if (node == 0 || node >= persons) {
                continue;
            }
            const int family = via[static_cast<std::size_t>(node)];
            const std::size_t f = static_cast<std::size_t>(family - persons);
            const int from = via[static_cast<std::size_t>(family)];
            cost[static_cast<std::size_t>(node)] =
                cost[static_cast<std::size_t>(from)] - peelCost(f, from) + peelCost(f, node);
        }
        return cost;
    }

  private:
    static std::vector<int> members(const NuclearFamily& family) {
        std::vector<int> all{family.father, family.mother};
        all.insert(all.end(), family.children.begin(), family.children.end());
        return all;
    }

    // The step that peels family f onto its member onto.
    PeelCost peelCost(std::size_t f, int onto) const {
        const NuclearFamily& family = families_[f];
        if (onto != family.father && onto != family.mother) {
            return {1, 0};
        }
        const int spouse = onto == family.father ? family.mother : family.father;
        return {0, founder_[static_cast<std::size_t>(spouse)] ? 0 : 1};
    }

    std::vector<bool> founder_;
    std::vector<NuclearFamily> families_;
};

}  // namespace

bool isLoopBreakerMark(std::string_view probandStatus) {
    return !probandStatus.empty() && probandStatus.size() < 10 &&
           std::all_of(probandStatus.begin(), probandStatus.end(),
                       [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(probandStatus)) > 1;
}

std::size_t chooseWalkStart(const std::vector<WalkPerson>& persons) {
    const std::size_t unchosen = persons.size();
    PedigreeGraph graph;
    if (!graph.build(persons)) {
        return unchosen;
    }
    const std::vector<PeelCost> cost = graph.startCosts();
    if (cost.empty()) {
        return unchosen;
    }
    const auto rank = [&](std::size_t i) {
        return std::make_tuple(cost[i], !graph.isFounder(i), i);
    };
    std::size_t best = unchosen;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        if (!isLoopBreakerMark(persons[i].proband) && (best == unchosen || rank(i) < rank(best))) {
            best = i;
        }
    }
    return best;
}

namespace {

// The words of a line of the engine's pedigree file up to the proband column.
constexpr std::size_t probandColumn = 8;

std::vector<std::string_view> leadingColumns(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t at = 0;
    while (columns.size() <= probandColumn) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        columns.push_back(line.substr(at, end - at));
        at = end;
    }
    return columns;
}

}  // namespace

bool chooseWalkStartsInFile(const std::string& fileName) {
    std::ifstream in(fileName);
    std::ostringstream read;
    if (in) {
        read << in.rdbuf();
    }
    if (!in || in.bad()) {
        std::cout << "Error: Unable to read " << fileName << "!" << std::endl;
        return false;
    }
    const std::string text = read.str();

    // Each line's leading columns; a pedigree is a run of lines of one id.
    std::vector<std::vector<std::string_view>> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        lines.push_back(leadingColumns(line));
        if (!lines.back().empty() && lines.back().size() <= probandColumn) {
            return true;  // not a file of pointer columns: the engine is given it as it is
        }
        at = end + 1;
    }

    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t last = first;
        std::vector<WalkPerson> persons;
        while (last < lines.size() && !lines[last].empty() && lines[last][0] == lines[first][0]) {
            const auto& columns = lines[last++];
            persons.push_back({columns[1], columns[2], columns[3], columns[probandColumn]});
        }
        const std::size_t start = chooseWalkStart(persons);
        for (std::size_t i = 0; start != persons.size() && i < persons.size(); ++i) {
            const std::string_view proband = persons[i].proband;
            if (!isLoopBreakerMark(proband)) {
                const auto offset = static_cast<std::size_t>(proband.data() - text.data());
                result.append(text, copied, offset - copied).append(i == start ? "1" : "0");
                copied = offset + proband.size();
            }
        }
        first = std::max(last, first + 1);
    }
    result.append(text, copied, std::string::npos);
    return result == text || writeTextFile(fileName, result);
}
