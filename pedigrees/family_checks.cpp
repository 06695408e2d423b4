// Family-structure checks ("family.err") and the search for marriage or
// consanguinity loops. The graph walks keep their own stack instead of
// recursing, so pedigrees of many generations cannot exhaust the call stack;
// they visit persons in the same order a recursive walk would.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pedigrees.h"
#include "text_files.h"

namespace {

bool isFounder(const Person& person) {
    // Only a person with both ids "0" is a founder. One id of "0" alone makes a non-founder, which
    // personCheckFamilies reports.
    return person.fatherId == "0" && person.motherId == "0";
}

template <typename Record>
void collectInOrder(Record* node, std::vector<Record*>& records) {
    // The pointers point into the tree's records and stay valid only while the tree is unchanged.
    forEachRecordInOrder(node, [&records](Record& record) { records.push_back(&record); });
}

// The persons of one pedigree in key order, with each person's children (the
// persons naming it as father or mother) also in key order.
class FamilyGraph {
  public:
    FamilyGraph(Person* root, Pedigree* pedigree) : pedigree_(pedigree) {
        collectInOrder(root, persons_);
        for (Person* person : persons_) {
            // Children are keyed by parent id, so founders end up listed under "0". For example,
            // child C of father F and mother M appears under both "F" and "M".
            children_[person->fatherId].push_back(person);
            // A child whose father and mother ids are equal is listed once.
            if (person->motherId != person->fatherId) {
                children_[person->motherId].push_back(person);
            }
        }
    }

    const std::vector<Person*>& persons() const { return persons_; }

    const std::vector<Person*>& childrenOf(const Person* parent) const {
        // Persons without children get this shared empty list, so the returned reference never
        // dangles.
        static const std::vector<Person*> none;
        const auto found = children_.find(parent->personId);
        return found == children_.end() ? none : found->second;
    }

    Person* find(const std::string& personId) const {
        // Without a pedigree every lookup fails.
        return pedigree_ != nullptr ? pedigree_->getPerson(personId) : nullptr;
    }

    // Needs a pedigree; unlike find, there is no null check here.
    const std::string& pedigreeId() const { return pedigree_->pedigreeId; }

  private:
    Pedigree* pedigree_;
    std::vector<Person*> persons_;
    std::unordered_map<std::string, std::vector<Person*>> children_;
};

bool isChildOf(const Person& child, const Person& parent) {
    return child.fatherId == parent.personId || child.motherId == parent.personId;
}

// Topology walk from a person: its children not yet reached (each walked in
// turn), then its mother and its father when they are in the pedigree.
class TopologyWalk {
  public:
    // visitCount is the caller's counter. Each person the walk marks grey adds one to it, and the
    // caller marks and counts the start person itself.
    TopologyWalk(const FamilyGraph& graph, int& visitCount)
        : graph_(graph), visitCount_(visitCount) {}

    void fromChildren(Person* person) { run({person, 0, Stage::Children}); }
    void fromParents(Person* person) { run({person, 0, Stage::Mother}); }

  private:
    // A frame goes through the stages in this order: first the children, then the mother, then the
    // father.
    enum class Stage { Children, Mother, Father, Done };
    struct Frame {
        Person* person;
        // The index of the next child to look at, so a resumed frame goes on where it stopped.
        std::size_t next;
        Stage stage;
    };

    void run(Frame start) {
        std::vector<Frame> stack{start};
        while (!stack.empty()) {
            // frame is not used after push_back, which may move the stack's storage.
            Frame& frame = stack.back();
            Person* reached = step(frame);
            if (frame.stage == Stage::Done && reached == nullptr) {
                stack.pop_back();
            } else if (reached != nullptr) {
                // A reached person is walked from its own children first, as a recursive call
                // would be, before its frame is resumed.
                stack.push_back({reached, 0, Stage::Children});
            }
        }
    }

    // Advances the frame to the next person it reaches (marked and counted),
    // or to Done.
    Person* step(Frame& frame) {
        if (frame.stage == Stage::Children) {
            const auto& children = graph_.childrenOf(frame.person);
            while (frame.next < children.size()) {
                Person* child = children[frame.next++];
                // Grey persons were reached already, whether by this walk or an earlier one,
                // because marks are never cleared here.
                if (!child->greyMark) {
                    return reach(child);
                }
            }
            frame.stage = Stage::Mother;
        }
        if (frame.stage == Stage::Mother) {
            // The stage moves on before the mother is returned, so resuming the frame goes
            // straight to the father.
            frame.stage = Stage::Father;
            if (Person* mother = notGreyParent(frame.person->motherId)) {
                return reach(mother);
            }
        }
        if (frame.stage == Stage::Father) {
            frame.stage = Stage::Done;
            if (Person* father = notGreyParent(frame.person->fatherId)) {
                return reach(father);
            }
        }
        return nullptr;
    }

    Person* notGreyParent(const std::string& parentId) const {
        // A parent with id "0", a parent absent from the pedigree, and a parent already grey are
        // not followed.
        if (parentId == "0") {
            return nullptr;
        }
        Person* parent = graph_.find(parentId);
        return parent != nullptr && !parent->greyMark ? parent : nullptr;
    }

    Person* reach(Person* person) {
        // Marking when a person is reached, not when its frame is popped, keeps any person from
        // being pushed twice. The count therefore equals the number of persons marked.
        person->greyMark = true;
        ++visitCount_;
        return person;
    }

    const FamilyGraph& graph_;
    int& visitCount_;
};

void printLoopLine(const std::string& pedigreeId) {
    // Flushed so the line appears at once among the other console output.
    std::cout << "(Atleast one marrige or consanguinty loop found from the pedigree " << pedigreeId
              << ")\n"
              << std::flush;
}

// The loop search: from a founder down to the children, across to each
// child's other parent, to that partner's other children and to the siblings
// of the partner. Meeting a person twice means a loop.
class LoopSearch {
  public:
    // The search stops as soon as store_.loopFound is set, so a search only runs when it is clear
    // on entry.
    LoopSearch(const FamilyGraph& graph, Pedigrees& store) : graph_(graph), store_(store) {}

    void descend(Person* person) { run({Step::Descend, person, nullptr}); }
    void partner(Person* person, Person* child) { run({Step::Partner, person, child}); }
    void partnerChildren(Person* partner, Person* person) {
        run({Step::PartnerChildren, partner, person});
    }
    void partnerParents(Person* partner) { run({Step::PartnerParents, partner, nullptr}); }
    void siblings(Person* parent, Person* child) { run({Step::Siblings, parent, child}); }

  private:
    enum class Step { Descend, Partner, PartnerChildren, PartnerParents, Siblings };
    struct Frame {
        Step step;
        Person* a;  // Descend: P; Partner: P; PartnerChildren: Q; PartnerParents: Q; Siblings: R
        Person* b;  // Partner: K; PartnerChildren: P; Siblings: Q
        std::size_t next = 0;
        // 0 means the frame has not started, 1 means the call it made has returned, and 2 means a
        // child's Partner call has been scheduled.
        int phase = 0;
        Person* found = nullptr;  // the child or partner being followed
    };

    void run(Frame start) {
        std::vector<Frame> stack{start};
        // Frames are popped by value. resume pushes a paused frame back, then its callee above it,
        // so the callee runs first as in recursion.
        while (!stack.empty() && !store_.loopFound) {
            Frame frame = stack.back();
            stack.pop_back();
            resume(frame, stack);
        }
    }

    // Runs the frame up to its next call; the frame goes back on the stack
    // below the call it makes, or is finished.
    void resume(Frame frame, std::vector<Frame>& stack) {
        switch (frame.step) {
            case Step::Descend:
                return resumeChildren(frame, stack, nullptr);
            case Step::PartnerChildren:
                return resumeChildren(frame, stack, frame.b);
            case Step::Partner:
                return resumePartner(frame, stack);
            case Step::PartnerParents:
                return resumePartnerParents(frame, stack);
            case Step::Siblings:
                return resumeSiblings(frame, stack);
        }
    }

    // Descend (skip null) and PartnerChildren (skip the children of P): each
    // child not met before is descended from and then its other parent is
    // followed.
    void resumeChildren(Frame& frame, std::vector<Frame>& stack, const Person* skip) {
        // The descent into found has returned, so its other parent is followed next. Phase 2 makes
        // the following resume go on with the remaining children.
        if (frame.phase == 1) {
            frame.phase = 2;
            stack.push_back(frame);
            stack.push_back({Step::Partner, frame.a, frame.found});
            return;
        }
        const auto& children = graph_.childrenOf(frame.a);
        while (frame.next < children.size()) {
            Person* child = children[frame.next++];
            // For a partner, children it shares with P are skipped, because they were reached
            // through P.
            if (skip != nullptr && isChildOf(*child, *skip)) {
                continue;
            }
            // A child met twice means a loop, which was just reported. The frame is dropped and
            // run stops on loopFound.
            if (!visit(child)) {
                return;
            }
            frame.found = child;
            frame.phase = 1;
            stack.push_back(frame);
            stack.push_back({Step::Descend, child, nullptr});
            return;
        }
    }

    void resumePartner(Frame& frame, std::vector<Frame>& stack) {
        if (frame.phase == 1) {
            stack.push_back({Step::PartnerParents, frame.found, nullptr});
            return;
        }
        Person* other = nullptr;
        // The partner is the other parent of child b. If a is neither parent, there is no partner
        // and the step ends.
        if (frame.b->motherId == frame.a->personId) {
            other = graph_.find(frame.b->fatherId);
        } else if (frame.b->fatherId == frame.a->personId) {
            other = graph_.find(frame.b->motherId);
        }
        // A partner met before ends this step without reporting a loop, unlike a child or sibling
        // met before.
        if (other == nullptr || other->blueMark) {
            return;
        }
        other->blueMark = true;
        frame.found = other;
        frame.phase = 1;
        stack.push_back(frame);
        stack.push_back({Step::PartnerChildren, other, frame.a});
    }

    // Only one parent of the partner is followed: the father when he is in
    // the pedigree, else the mother.
    void resumePartnerParents(const Frame& frame, std::vector<Frame>& stack) {
        Person* parent = graph_.find(frame.a->fatherId);
        if (parent == nullptr) {
            parent = graph_.find(frame.a->motherId);
        }
        // A parent met before ends the step without a report.
        if (parent == nullptr || parent->blueMark) {
            return;
        }
        parent->blueMark = true;
        stack.push_back({Step::Siblings, parent, frame.a});
    }

    void resumeSiblings(Frame& frame, std::vector<Frame>& stack) {
        const auto& children = graph_.childrenOf(frame.a);
        while (frame.next < children.size()) {
            Person* sibling = children[frame.next++];
            // The partner itself is skipped by id, since it is the person whose siblings are
            // wanted.
            if (sibling->personId == frame.b->personId) {
                continue;
            }
            if (!visit(sibling)) {
                return;
            }
            stack.push_back(frame);
            stack.push_back({Step::Descend, sibling, nullptr});
            return;
        }
    }

    // Marks the person; false (and the loop reported) when it was met before.
    bool visit(Person* person) {
        if (person->blueMark) {
            printLoopLine(graph_.pedigreeId());
            // loopFound stops the search; hasLoops is not cleared with it and stays set.
            store_.loopFound = true;
            store_.hasLoops = true;
            return false;
        }
        person->blueMark = true;
        return true;
    }

    const FamilyGraph& graph_;
    Pedigrees& store_;
};

// Whether the pedigree has a marriage or consanguinity loop, which the
// engine can only take once it is broken. Persons and matings (one node per
// father and mother pair) joined by parent-mating and mating-child links
// form a forest exactly when there is no loop, so a link between two nodes
// already joined closes one. This depends on the families alone, not on how
// the persons are numbered or in which order a walk meets them (a walk that
// follows only a partner's father misses loops through the mother's other
// marriages). Parents missing from the pedigree are left out: they are
// reported as errors of their own.
bool hasMarriageOrConsanguinityLoop(const FamilyGraph& graph) {
    std::unordered_map<const Person*, std::size_t> node;
    for (const Person* person : graph.persons()) {
        // Persons are nodes 0 to n-1. Matings get the indices after them as they are added to
        // root.
        node.emplace(person, node.size());
    }
    std::vector<std::size_t> root(node.size());
    std::iota(root.begin(), root.end(), std::size_t{0});
    const auto find = [&root](std::size_t x) {
        while (root[x] != x) {
            // Path halving: each step points x at its grandparent, which shortens later searches.
            root[x] = root[root[x]];
            x = root[x];
        }
        return x;
    };
    // False when the two were joined already: the link closes a loop.
    const auto join = [&root, &find](std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) {
            return false;
        }
        // Links the two roots, so the trees of a and b become one.
        root[a] = b;
        return true;
    };
    std::map<std::pair<std::string, std::string>, std::size_t> matings;
    for (const Person* child : graph.persons()) {
        if (isFounder(*child)) {
            continue;
        }
        const auto [mating, isNew] =
            matings.emplace(std::make_pair(child->fatherId, child->motherId), root.size());
        if (isNew) {
            root.push_back(root.size());
            // When both ids are the same there is only one parent. Joining it twice would find it
            // already joined and report a loop that is not there.
            const bool oneParentId = child->fatherId == child->motherId;
            for (const std::string* parentId : {&child->fatherId, &child->motherId}) {
                // A parent id of "0", or a parent absent from the pedigree, adds no link.
                const Person* parent = *parentId == "0" ? nullptr : graph.find(*parentId);
                if (parent != nullptr && !join(node.at(parent), mating->second)) {
                    return true;
                }
                if (oneParentId) {
                    break;
                }
            }
        }
        // For example, A and B are children of F and M, so F, M, A and B are all joined through
        // one mating. If A and B then have a child C, the mating A×B joins A, but B is already
        // joined to it through F×M, so there is a loop.
        if (!join(node.at(child), mating->second)) {
            return true;
        }
    }
    return false;
}

std::string blockHead(const std::string& pedigreeId) {
    // The block begins with a line break, so errorBlocks finds each block by the text "\n#### ".
    return "\n#### Pedigree " + pedigreeId + " ####\n";
}

// The blocks of an error text, each beginning with its line break and head.
std::vector<std::string> errorBlocks(const std::string& text) {
    static const std::string head = "\n#### ";
    std::vector<std::string> blocks;
    // Text before the first head belongs to no block. The last block runs to the end, since substr
    // with npos - start takes the rest. For example, "\n#### A\nx\n#### B\ny" gives two blocks.
    for (std::size_t start = text.find(head); start != std::string::npos;) {
        const std::size_t next = text.find(head, start + head.size());
        blocks.push_back(text.substr(start, next - start));
        start = next;
    }
    return blocks;
}

// A file of a few faults reads whole on the console; beyond that the first
// blocks show what kind they are, and the file holds them all.
constexpr std::size_t familyErrorsShown = 6;

}  // namespace

bool Pedigrees::writeFamilyErrors(const std::string& fileName) {
    // Cleared first, so familyErrorsNote names a file only after a successful write.
    familyErrorsFile.clear();
    if (!checkFamilies()) {
        // No faults, or no pedigrees, so there is nothing to write.
        return false;
    }
    const std::string text = familyErrorText.str();
    if (!writeTextFile(fileName, text)) {
        // Nothing else holds the blocks now.
        std::cout << text << std::flush;
        reportFileLost = true;
        // true here still means faults were found; reportFileLost tells that they only went to the
        // console.
        return true;
    }
    printFamilyErrorSummary(text, fileName);
    familyErrorsFile = fileName;
    // The text is emptied only after it was written, so a failed write keeps it.
    familyErrorText.str("");
    return true;
}

std::string Pedigrees::familyErrorsNote() const {
    return familyErrorsFile.empty() ? "" : ": its family errors are listed in " + familyErrorsFile;
}

void Pedigrees::printFamilyErrorSummary(const std::string& text,
                                        const std::string& fileName) const {
    const std::vector<std::string> blocks = errorBlocks(text);
    // For example, 10 blocks show 6 and then "... and 4 more family errors".
    const std::size_t shown = std::min(blocks.size(), familyErrorsShown);
    std::for_each(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(shown),
                  [](const std::string& block) { std::cout << block; });
    if (blocks.size() > shown) {
        std::cout << "\n... and " << blocks.size() - shown << " more family errors\n";
    }
    // The swap hint needs at least one child with a parent of the wrong sex, and every such child
    // must have the swapped pattern.
    if (wrongSexParentChildren > 0 && swappedParentChildren == wrongSexParentChildren) {
        std::cout << "\nEvery parent of the wrong sex is a woman in a child's father column "
                     "with a man in its mother column: the father and mother columns may be "
                     "swapped. The pedigree file gives the father's id before the mother's; "
                     "swap the two columns and run again.\n";
    }
    std::cout << "\nFamily errors found: " << blocks.size() << ", all listed in " << fileName
              << "\n"
              << std::flush;
}

bool Pedigrees::checkFamilies() {
    // The flags are reset for every run. Loops set loopFound and hasLoops but do not count toward
    // the result.
    familyErrorsFound = false;
    pedigreeNotWhole = false;
    loopFound = false;
    if (pedigreeTree == nullptr) {
        return false;
    }
    familyErrorText.clear();
    wrongSexParentChildren = 0;
    swappedParentChildren = 0;
    checkPedigreeTopology(pedigreeTree->root);
    // The family checks run only when every pedigree is whole.
    if (!pedigreeNotWhole) {
        pedigreeCheckFamilies(pedigreeTree->root);
    }
    return pedigreeNotWhole || familyErrorsFound;
}

void Pedigrees::checkPedigreeTopology(Pedigree* root) {
    forEachRecordInOrder(root, [this](Pedigree& pedigree) {
        RBTree<Person>* persons = pedigree.getPersonTree();
        if (persons == nullptr) {
            return;
        }
        // The walk starts from the first founder in key order, marked and counted as one. A
        // pedigree without a founder is not walked and gets no error here.
        if (Person* start = findParentlessPersonFromPedigree(persons->root)) {
            start->greyMark = true;
            topologyVisitCount = 1;
            findNotGreyChildsForPerson(persons->root, start, &pedigree, start->personId);
            // For example, a pedigree of 10 persons in which the walk reaches 7 is not whole.
            if (topologyVisitCount != persons->count) {
                pedigreeNotWhole = true;
                familyErrorText << blockHead(pedigree.pedigreeId)
                                << "Error: this pedigree is not whole\n";
            }
        }
        // Reset so the count does not carry over into the next pedigree.
        topologyVisitCount = 0;
    });
}

Person* Pedigrees::findParentlessPersonFromPedigree(Person* root) {
    return firstRecordInOrder(root, [](const Person& person) { return isFounder(person); });
}

void Pedigrees::findNotGreyChildsForPerson(Person* root, Person* person, Pedigree* pedigree,
                                           const std::string& /*personId*/) {
    // The graph is built from the whole person tree on every call; the person id is not used.
    const FamilyGraph graph(root, pedigree);
    TopologyWalk(graph, topologyVisitCount).fromChildren(person);
}

void Pedigrees::findNotGreyParentsForPerson(Person* root, Person* person, Pedigree* pedigree,
                                            const std::string& /*personId*/) {
    const FamilyGraph graph(root, pedigree);
    TopologyWalk(graph, topologyVisitCount).fromParents(person);
}

void Pedigrees::pedigreeCheckFamilies(Pedigree* root) {
    forEachRecordInOrder(root, [this](Pedigree& pedigree) {
        RBTree<Person>* persons = pedigree.getPersonTree();
        if (persons == nullptr) {
            return;
        }
        // A pedigree of fewer than 3 members is reported, and its other checks still run.
        if (persons->count < 3) {
            familyErrorText << blockHead(pedigree.pedigreeId)
                            << "Error: pedigree contains less than 3 members\n";
            familyErrorsFound = true;
        }
        personCheckFamilies(persons->root, &pedigree);
        // The earlier result is set aside so that cycleFound reflects only this pedigree's
        // ancestry cycle. Both are then combined again.
        const bool wasFound = familyErrorsFound;
        familyErrorsFound = false;
        findAncestryCycles(&pedigree);
        const bool cycleFound = familyErrorsFound;
        familyErrorsFound = wasFound || cycleFound;
        // Cleared for each pedigree, so loopFound describes only the pedigree just searched.
        loopFound = false;
        // Someone who is their own ancestor makes every walk meet persons
        // twice; the cycle is reported instead of a loop.
        if (!cycleFound) {
            findPedigreeLoops(persons->root, &pedigree);
        }
    });
}

void Pedigrees::personCheckFamilies(Person* root, Pedigree* pedigree) {
    forEachRecordInOrder(root, [this, pedigree](const Person& child) {
        // Founders have no parents to check. A person with one id of "0" still goes through the
        // checks and is reported.
        if (isFounder(child)) {
            return;
        }
        const std::string& fatherId = child.fatherId;
        const std::string& motherId = child.motherId;
        // Each report makes a block of its own, with the father shown as passed in and the mother
        // and child by their ids.
        const auto report = [&](const std::string& line, const std::string& father) {
            familyErrorText << blockHead(child.pedigreeId) << line << "Father " << father
                            << " Mother " << motherId << "\n"
                            << "Child " << child.personId << "\n";
            familyErrorsFound = true;
        };
        if (fatherId == "0") {
            report("Error:   father id is 0 but mother id is not\n", fatherId);
        } else if (const Person* father = pedigree->getPerson(fatherId)) {
            if (father->sex != "1") {
                report("Error: father found but gender wrong\n", father->personId);
            }
            if (child.personId == father->personId) {
                report("Error:  child id is same as father id\n", father->personId);
            }
        } else {
            report("Error:  father is not found\n", fatherId);
        }
        const Person* father = fatherId == "0" ? nullptr : pedigree->getPerson(fatherId);
        const Person* mother = motherId == "0" ? nullptr : pedigree->getPerson(motherId);
        // Counts children, not parents. A father must have sex "1" and a mother sex "2". For
        // example, father "2" with mother "1" adds one to both counters.
        if ((father != nullptr && father->sex != "1") ||
            (mother != nullptr && mother->sex != "2")) {
            ++wrongSexParentChildren;
            if (father != nullptr && father->sex == "2" && mother != nullptr &&
                mother->sex == "1") {
                ++swappedParentChildren;
            }
        }
        if (motherId == "0") {
            report("Error: mother id is 0 but father id is not\n", fatherId);
        } else if (const Person* mother = pedigree->getPerson(motherId)) {
            if (mother->sex != "2") {
                report("Error:  mother found but gender wrong\n", fatherId);
            }
            if (child.personId == mother->personId) {
                report("Error:  child id is same as mother id \n", fatherId);
            }
        } else {
            report("Error: mother is not found\n", fatherId);
        }
    });
}

void Pedigrees::findAncestryCycles(Pedigree* pedigree) {
    RBTree<Person>* persons = pedigree->getPersonTree();
    if (persons == nullptr) {
        return;
    }
    const FamilyGraph graph(persons->root, pedigree);
    // A person naming itself as parent is already reported as such.
    const auto parentsOf = [&graph](const Person* person) {
        // Parents with id "0", parents absent from the pedigree and self-parents are left out.
        std::vector<Person*> parents;
        for (const std::string& id : {person->fatherId, person->motherId}) {
            Person* parent = id == "0" ? nullptr : graph.find(id);
            if (parent != nullptr && parent != person) {
                parents.push_back(parent);
            }
        }
        return parents;
    };
    // Unseen is the first value, so state[] yields it for persons not looked at yet.
    enum class State { Unseen, OnPath, Done };
    std::unordered_map<const Person*, State> state;
    struct Frame {
        Person* person;
        std::vector<Person*> parents;
        std::size_t next;
    };
    for (Person* start : graph.persons()) {
        // Persons finished from an earlier start are not walked again, so each person is entered
        // once.
        if (state[start] != State::Unseen) {
            continue;
        }
        std::vector<Frame> path{{start, parentsOf(start), 0}};
        state[start] = State::OnPath;
        while (!path.empty()) {
            Frame& frame = path.back();
            // All parents are done, so the person leaves the path.
            if (frame.next == frame.parents.size()) {
                state[frame.person] = State::Done;
                path.pop_back();
                continue;
            }
            Person* parent = frame.parents[frame.next++];
            // A parent already on the path is its own ancestor. For example, if A's father is B
            // and B's father is A, then from A the walk reaches B, then A, which is on the path.
            if (state[parent] == State::OnPath) {
                familyErrorText << blockHead(parent->pedigreeId)
                                << "Error: person is their own ancestor\n"
                                << "Father " << parent->fatherId << " Mother " << parent->motherId
                                << "\n"
                                << "Child " << parent->personId << "\n";
                familyErrorsFound = true;
                // Only the first cycle of a pedigree is reported.
                return;
            }
            if (state[parent] == State::Unseen) {
                state[parent] = State::OnPath;
                path.push_back({parent, parentsOf(parent), 0});
            }
        }
    }
}

void Pedigrees::findPedigreeLoops(Person* root, Pedigree* pedigree) {
    const FamilyGraph graph(root, pedigree);
    if (hasMarriageOrConsanguinityLoop(graph)) {
        printLoopLine(graph.pedigreeId());
        loopFound = true;
        hasLoops = true;
        // Recorded so that takeOverFamilyChecks can reuse the result for a converted copy of this
        // pedigree.
        loopedPedigreeIds.insert(pedigree->pedigreeId);
    }
}

bool Pedigrees::takeOverFamilyChecks() {
    // Reuses the family checks of validatedStore for pedigrees that carry their original pedigree
    // ids.
    if (validatedStore == nullptr || validatedStore->pedigreeTree == nullptr ||
        pedigreeTree == nullptr) {
        return false;
    }
    std::vector<Pedigree*> pedigrees;
    collectInOrder(pedigreeTree->root, pedigrees);
    std::vector<const Pedigree*> looped;
    for (const Pedigree* pedigree : pedigrees) {
        const Pedigree* original = validatedStore->pedigreeTree->find(pedigree->originalPedigreeId);
        const RBTree<Person>* persons = pedigree->getPersonTree();
        const RBTree<Person>* originalPersons =
            original != nullptr ? original->getPersonTree() : nullptr;
        if (persons == nullptr || originalPersons == nullptr ||
            persons->count != originalPersons->count) {
            // Each pedigree must have an original with the same number of persons. Until all
            // match, nothing is changed, so false leaves this store as it was.
            return false;
        }
        if (validatedStore->loopedPedigreeIds.count(original->pedigreeId) != 0) {
            looped.push_back(pedigree);
        }
    }
    familyErrorsFound = false;
    pedigreeNotWhole = false;
    for (const Pedigree* pedigree : looped) {
        // Loops are reported again under the new pedigree ids.
        printLoopLine(pedigree->pedigreeId);
        hasLoops = true;
        loopedPedigreeIds.insert(pedigree->pedigreeId);
    }
    return true;
}

void Pedigrees::resetBlueColors(Person* root) {
    // Clears blue on every person of the tree. A mark left from an earlier search would make visit
    // report a loop.
    forEachRecordInOrder(root, [](Person& person) { person.blueMark = false; });
}

void Pedigrees::findEveryChildForFounderOrPerson(Person* root, Pedigree* pedigree, Person* person) {
    const FamilyGraph graph(root, pedigree);
    // Each wrapper builds a new graph of the whole person tree and runs one kind of search step.
    // It does nothing while loopFound is set.
    LoopSearch(graph, *this).descend(person);
}

void Pedigrees::findPartner(Person* root, Pedigree* pedigree, Person* person, Person* child) {
    const FamilyGraph graph(root, pedigree);
    LoopSearch(graph, *this).partner(person, child);
}

void Pedigrees::findEveryChildForPartner(Person* root, Pedigree* pedigree, Person* partner,
                                         Person* person) {
    const FamilyGraph graph(root, pedigree);
    LoopSearch(graph, *this).partnerChildren(partner, person);
}

void Pedigrees::findEveryChildForPartnersParents(Person* root, Pedigree* pedigree,
                                                 Person* partner) {
    const FamilyGraph graph(root, pedigree);
    LoopSearch(graph, *this).partnerParents(partner);
}

void Pedigrees::findEveryChildForParentAndChild(Person* root, Pedigree* pedigree, Person* parent,
                                                Person* child) {
    const FamilyGraph graph(root, pedigree);
    LoopSearch(graph, *this).siblings(parent, child);
}
