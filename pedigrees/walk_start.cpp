#include "walk_start.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "text_files.h"

namespace {

constexpr int none = -1;

// What a start costs the engine: the estimated work of the families of
// several children (the pairs of parental genotypes that the children in
// each step leave possible, times the children), the families peeled down
// onto a child, and those peeled up onto a parent whose spouse has parents.
struct StartCost {
    double work = 0;
    int down = 0;
    int upOntoMarried = 0;

    StartCost operator+(const StartCost& other) const {
        return {work + other.work, down + other.down, upOntoMarried + other.upOntoMarried};
    }
};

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
        if (!join(persons)) {
            return false;
        }
        countGenotypes(persons);
        countTypedDescendants();
        return true;
    }

    // The persons' nuclear families alone; false when some parent id names
    // nobody of the pedigree.
    bool join(const std::vector<WalkPerson>& persons) {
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

    // True when the persons and nuclear families, joined by membership,
    // close a cycle.
    bool hasCycle() const {
        std::vector<int> root(personCount() + families_.size());
        std::iota(root.begin(), root.end(), 0);
        const auto rootOf = [&root](int node) {
            while (root[static_cast<std::size_t>(node)] != node) {
                node = root[static_cast<std::size_t>(node)];
            }
            return node;
        };
        for (std::size_t f = 0; f < families_.size(); ++f) {
            const int node = static_cast<int>(personCount() + f);
            for (const int member : members(families_[f])) {
                const int a = rootOf(node);
                const int b = rootOf(member);
                if (a == b) {
                    return true;
                }
                root[static_cast<std::size_t>(a)] = b;
            }
        }
        return false;
    }
    bool isFounder(std::size_t person) const { return founder_[person]; }
    double genotypeCount(std::size_t person) const { return genotypes_[person]; }

    // The cost of each person as the start, or an empty list when the
    // persons and families do not form one tree: the walk's order is then
    // not what this estimate assumes, and the engine keeps the given start.
    std::vector<StartCost> startCosts() const {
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

        std::vector<int> fromFirst;
        std::vector<int> order;
        reachedFrom(links, 0, fromFirst, order);
        if (std::find(fromFirst.begin(), fromFirst.end(), none) != fromFirst.end()) {
            return {};
        }

        // Each family is peeled onto its member nearest the start, the node
        // it is reached from on the way out from the start. Each start's sum
        // is taken afresh in family order, so that starts of equal cost get
        // equal sums.
        std::vector<StartCost> cost(personCount());
        std::vector<int> from;
        for (int start = 0; start < persons; ++start) {
            reachedFrom(links, start, from, order);
            StartCost& sum = cost[static_cast<std::size_t>(start)];
            for (std::size_t f = 0; f < families_.size(); ++f) {
                sum = sum + stepCost(f, from[static_cast<std::size_t>(persons) + f]);
            }
        }
        return cost;
    }

  private:
    // The node each node of the tree is reached from (via), breadth first
    // from start; none for nodes not reached. order is room for the walk,
    // kept by the caller across starts.
    static void reachedFrom(const std::vector<std::vector<int>>& links, int start,
                            std::vector<int>& via, std::vector<int>& order) {
        via.assign(links.size(), none);
        order.assign(1, start);
        via[static_cast<std::size_t>(start)] = start;
        for (std::size_t next = 0; next < order.size(); ++next) {
            for (const int linked : links[static_cast<std::size_t>(order[next])]) {
                if (via[static_cast<std::size_t>(linked)] == none) {
                    via[static_cast<std::size_t>(linked)] = order[next];
                    order.push_back(linked);
                }
            }
        }
    }

    static std::vector<int> members(const NuclearFamily& family) {
        std::vector<int> all{family.father, family.mother};
        all.insert(all.end(), family.children.begin(), family.children.end());
        return all;
    }

    // Each person's count of multi-marker genotypes as the engine lists
    // them: a typed marker known up to phase, an untyped one any pair of the
    // alleles the pedigree holds there (the engine lumps the alleles nobody
    // carries into one).
    void countGenotypes(const std::vector<WalkPerson>& persons) {
        const auto fewest = std::min_element(persons.begin(), persons.end(),
                                             [](const WalkPerson& a, const WalkPerson& b) {
                                                 return a.alleles.size() < b.alleles.size();
                                             });
        const std::size_t markers = fewest == persons.end() ? 0 : fewest->alleles.size() / 2;
        const auto typedAt = [](const WalkPerson& person, std::size_t marker) {
            return person.alleles[2 * marker] != "0" || person.alleles[2 * marker + 1] != "0";
        };
        typed_.assign(persons.size(), false);
        genotypes_.assign(persons.size(), 1.0);
        for (std::size_t marker = 0; marker < markers; ++marker) {
            std::set<std::string_view> alleles;
            bool untyped = false;
            for (const WalkPerson& person : persons) {
                if (typedAt(person, marker)) {
                    alleles.insert(
                        person.alleles.begin() + static_cast<std::ptrdiff_t>(2 * marker),
                        person.alleles.begin() + static_cast<std::ptrdiff_t>(2 * marker + 2));
                } else {
                    untyped = true;
                }
            }
            alleles.erase("0");
            const double kinds = static_cast<double>(alleles.size() + (untyped ? 1 : 0));
            for (std::size_t i = 0; i < persons.size(); ++i) {
                const bool typedHere = typedAt(persons[i], marker);
                typed_[i] = typed_[i] || typedHere;
                genotypes_[i] *= typedHere ? 2.0 : kinds * (kinds + 1) / 2;
            }
        }
    }

    // The typed descendants of each person, counted from children up to
    // their parents.
    void countTypedDescendants() {
        typedBelow_.assign(personCount(), 0);
        std::vector<int> typedThrough(families_.size(), 0);
        std::vector<int> parentalFamily(personCount(), none);
        std::vector<std::size_t> familiesLeft(personCount(), 0);
        std::vector<std::size_t> childrenLeft(families_.size(), 0);
        for (std::size_t f = 0; f < families_.size(); ++f) {
            ++familiesLeft[static_cast<std::size_t>(families_[f].father)];
            ++familiesLeft[static_cast<std::size_t>(families_[f].mother)];
            childrenLeft[f] = families_[f].children.size();
            for (const int child : families_[f].children) {
                parentalFamily[static_cast<std::size_t>(child)] = static_cast<int>(f);
            }
        }
        std::vector<std::size_t> counted;
        for (std::size_t i = 0; i < personCount(); ++i) {
            if (familiesLeft[i] == 0) {
                counted.push_back(i);
            }
        }
        for (std::size_t next = 0; next < counted.size(); ++next) {
            const std::size_t child = counted[next];
            const int f = parentalFamily[child];
            if (f == none) {
                continue;
            }
            const auto family = static_cast<std::size_t>(f);
            typedThrough[family] += typedBelow_[child] + (typed_[child] ? 1 : 0);
            if (--childrenLeft[family] > 0) {
                continue;
            }
            for (const int parent : {families_[family].father, families_[family].mother}) {
                const auto at = static_cast<std::size_t>(parent);
                typedBelow_[at] += typedThrough[family];
                if (--familiesLeft[at] == 0) {
                    counted.push_back(at);
                }
            }
        }
    }

    // The step that peels family f onto its member onto. A family of one
    // child is peeled in time linear in the genotype lists; a larger one
    // passes over the pairs of its parents' genotypes that the children in
    // the step leave possible: all children when peeled onto a parent, the
    // others when peeled onto a child. A typed child rules out nearly all
    // pairs, an untyped one with typed descendants some, another none.
    StartCost stepCost(std::size_t f, int onto) const {
        const NuclearFamily& family = families_[f];
        const bool ontoParent = onto == family.father || onto == family.mother;
        StartCost cost;
        if (family.children.size() > 1) {
            cost.work = genotypes_[static_cast<std::size_t>(family.father)] *
                        genotypes_[static_cast<std::size_t>(family.mother)] *
                        static_cast<double>(family.children.size());
            for (const int child : family.children) {
                if (child != onto) {
                    cost.work *= pairsLeftBy(static_cast<std::size_t>(child));
                }
            }
        }
        if (!ontoParent) {
            cost.down = 1;
        } else {
            const int spouse = onto == family.father ? family.mother : family.father;
            cost.upOntoMarried = founder_[static_cast<std::size_t>(spouse)] ? 0 : 1;
        }
        return cost;
    }

    // The share of its parents' genotype pairs that a child in a step
    // leaves possible.
    double pairsLeftBy(std::size_t child) const {
        constexpr double typedChild = 0.01;
        constexpr double typedDescendants = 0.2;
        return typed_[child] ? typedChild : typedBelow_[child] > 0 ? typedDescendants : 1.0;
    }

    std::vector<bool> typed_;
    std::vector<double> genotypes_;
    std::vector<int> typedBelow_;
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

bool mayCloseLoop(const std::vector<WalkPerson>& persons) {
    PedigreeGraph graph;
    return !graph.join(persons) || graph.hasCycle();
}

std::size_t chooseWalkStart(const std::vector<WalkPerson>& persons) {
    const std::size_t unchosen = persons.size();
    PedigreeGraph graph;
    if (!graph.build(persons)) {
        return unchosen;
    }
    const std::vector<StartCost> cost = graph.startCosts();
    if (cost.empty()) {
        return unchosen;
    }
    const auto eligible = [&persons](std::size_t i) {
        return !isLoopBreakerMark(persons[i].proband);
    };
    double least = -1;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        if (eligible(i) && (least < 0 || cost[i].work < least)) {
            least = cost[i].work;
        }
    }
    // Work within rounding of the least is equal work; among equals, the
    // start of the fewest genotypes, since the engine ends the walk with a
    // pass over them.
    const auto rank = [&](std::size_t i) {
        return std::make_tuple(graph.genotypeCount(i), cost[i].down, cost[i].upOntoMarried,
                               !graph.isFounder(i), i);
    };
    std::size_t best = unchosen;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        if (eligible(i) && cost[i].work <= least * (1 + 1e-9) &&
            (best == unchosen || rank(i) < rank(best))) {
            best = i;
        }
    }
    return best;
}

namespace {

constexpr std::size_t probandColumn = 8;

// The words of a line of the engine's pedigree file, the first most of them.
std::vector<std::string_view> columnsOf(std::string_view line,
                                        std::size_t most = std::string_view::npos) {
    std::vector<std::string_view> columns;
    std::size_t at = 0;
    while (columns.size() < most) {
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

// One pedigree of an engine pedigree file: a run of lines of one id.
struct PedigreeLines {
    std::string_view id;
    std::string_view lines;  // with their line ends
    std::vector<WalkPerson> persons;
};

// The pedigrees of an engine pedigree file whose lines end in the alleles of
// markerCount markers (0 where they are not read), in file order; nullopt
// for a file without the pointer columns, which the engine is given as it is.
std::optional<std::vector<PedigreeLines>> pedigreesOf(std::string_view text,
                                                      std::size_t markerCount) {
    std::vector<PedigreeLines> pedigrees;
    bool inPedigree = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t next = std::min(end + 1, text.size());
        // Without alleles to read, the columns up to the proband's tell all.
        const std::vector<std::string_view> columns =
            columnsOf(text.substr(at, end - at),
                      markerCount == 0 ? probandColumn + 1 : std::string_view::npos);
        if (columns.empty()) {
            inPedigree = false;  // a blank line ends a pedigree
        } else if (columns.size() <= probandColumn) {
            return std::nullopt;
        } else {
            if (!inPedigree || pedigrees.back().id != columns[0]) {
                pedigrees.push_back({columns[0], text.substr(at, 0), {}});
            }
            inPedigree = true;
            PedigreeLines& pedigree = pedigrees.back();
            pedigree.lines = std::string_view(
                pedigree.lines.data(),
                static_cast<std::size_t>(text.data() + next - pedigree.lines.data()));
            // The alleles end the line; a line too short for them leaves them out.
            const std::size_t alleles = 2 * markerCount;
            pedigree.persons.push_back(
                {columns[1], columns[2], columns[3], columns[probandColumn],
                 columns.size() > probandColumn + alleles
                     ? std::vector<std::string_view>(columns.end() - alleles, columns.end())
                     : std::vector<std::string_view>{}});
        }
        at = next;
    }
    return pedigrees;
}

// The pedigree's id as the engine reads it, a number: leading zeros and
// blanks aside.
std::string_view engineId(std::string_view id) {
    const std::size_t digits = std::min(id.find_first_not_of('0'), id.size() - 1);
    return id.substr(digits);
}

}  // namespace

bool chooseWalkStartsInFile(const std::string& fileName, std::size_t markerCount) {
    const std::optional<std::string> read = readTextFile(fileName);
    if (!read) {
        return false;
    }
    const std::string& text = *read;
    const auto pedigrees = pedigreesOf(text, markerCount);
    if (!pedigrees) {
        return true;
    }
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (const PedigreeLines& pedigree : *pedigrees) {
        const std::vector<WalkPerson>& persons = pedigree.persons;
        const std::size_t start = chooseWalkStart(persons);
        for (std::size_t i = 0; start != persons.size() && i < persons.size(); ++i) {
            const std::string_view proband = persons[i].proband;
            if (!isLoopBreakerMark(proband)) {
                const auto offset = static_cast<std::size_t>(proband.data() - text.data());
                result.append(text, copied, offset - copied).append(i == start ? "1" : "0");
                copied = offset + proband.size();
            }
        }
    }
    result.append(text, copied, std::string::npos);
    return result == text || writeTextFile(fileName, result);
}

std::string loopedPedigreeLines(std::string_view text) {
    std::string looped;
    if (const auto pedigrees = pedigreesOf(text, 0)) {
        for (const PedigreeLines& pedigree : *pedigrees) {
            if (mayCloseLoop(pedigree.persons)) {
                looped.append(pedigree.lines);
            }
        }
    }
    return looped;
}

std::optional<std::string> withLoopsBroken(std::string_view text, std::string_view broken) {
    const auto pedigrees = pedigreesOf(text, 0);
    const auto replacing = pedigreesOf(broken, 0);
    if (!pedigrees || !replacing) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(text.size() + broken.size());
    auto next = replacing->begin();
    std::size_t copied = 0;
    for (const PedigreeLines& pedigree : *pedigrees) {
        if (!mayCloseLoop(pedigree.persons)) {
            continue;
        }
        if (next == replacing->end() || engineId(next->id) != engineId(pedigree.id)) {
            return std::nullopt;
        }
        const auto offset = static_cast<std::size_t>(pedigree.lines.data() - text.data());
        result.append(text.substr(copied, offset - copied)).append(next->lines);
        if (result.back() != '\n') {
            result += '\n';
        }
        copied = offset + pedigree.lines.size();
        ++next;
    }
    if (next != replacing->end()) {
        return std::nullopt;
    }
    result.append(text.substr(copied));
    return result;
}
