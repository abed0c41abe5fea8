#include "align/fragment_chaining.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

constexpr double LINK_BASE = 4.0;
constexpr double SMALLEST_BEND_ANGLE = 0.1;
constexpr float NO_START_VALUE = -5000;
constexpr int LEAF_CAPACITY = 6;
constexpr int OVERFLOW_CAPACITY = 8;
constexpr float NO_SCORE = std::numeric_limits<float>::lowest();

// Children of an inner node are visited in this order of octants.
constexpr int OCTANT_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The place of each octant in that order.
constexpr int OCTANT_RANK[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Vec3 middle(const Vec3& low, const Vec3& high) {
    return {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
}

int octantOf(const Vec3& p, const Vec3& center) {
    return (p.x >= center.x ? 1 : 0) + (p.y >= center.y ? 2 : 0) + (p.z >= center.z ? 4 : 0);
}

void appendOverflow(OctreePool& pool, int leaf, int entry) {
    int node = leaf;
    while (pool[node].overflow >= 0) node = pool[node].overflow;
    if (node != leaf && pool[node].itemCount < OVERFLOW_CAPACITY) {
        OctreeNode& last = pool[node];
        last.slots[last.itemCount++] = entry;
        return;
    }
    const int extra = pool.allocate();
    OctreeNode& added = pool[extra];
    added.slots[0] = entry;
    added.itemCount = 1;
    pool[node].overflow = extra;
}

// Inserts entry (whose point is its endPoint) starting at node.
void octreeInsert(OctreePool& pool, int node, int entry, const std::vector<FragmentPair>& entries) {
    const Vec3& p = entries[entry].endPoint;
    const float score = entries[entry].cumulativeScore;
    for (;;) {
        OctreeNode& current = pool[node];
        const double reach = distance(p, current.center);
        if (reach > current.radius) current.radius = reach;
        current.bestScore = std::max(current.bestScore, score);
        if (current.itemCount > 0) {
            if (current.itemCount < LEAF_CAPACITY) {
                current.slots[current.itemCount++] = entry;
                return;
            }
            if (current.depth >= OCTREE_DEPTH_LIMIT) {
                appendOverflow(pool, node, entry);
                return;
            }
            int held[LEAF_CAPACITY];
            std::copy(current.slots, current.slots + LEAF_CAPACITY, held);
            current.itemCount = 0;
            std::fill(current.slots, current.slots + 8, -1);
            octreeInsert(pool, node, entry, entries);
            for (int k = LEAF_CAPACITY - 1; k >= 0; --k) octreeInsert(pool, node, held[k], entries);
            return;
        }
        const int octant = octantOf(p, current.center);
        if (current.slots[octant] >= 0) {
            node = current.slots[octant];
            continue;
        }
        const int childIndex = pool.allocate();
        // The pool never moves nodes, so `current` stays valid.
        OctreeNode& child = pool[childIndex];
        child.min.x = (octant & 1) ? current.center.x : current.min.x;
        child.max.x = (octant & 1) ? current.max.x : current.center.x;
        child.min.y = (octant & 2) ? current.center.y : current.min.y;
        child.max.y = (octant & 2) ? current.max.y : current.center.y;
        child.min.z = (octant & 4) ? current.center.z : current.min.z;
        child.max.z = (octant & 4) ? current.max.z : current.center.z;
        child.center = middle(child.min, child.max);
        child.depth = current.depth + 1;
        child.slots[0] = entry;
        child.itemCount = 1;
        child.radius = distance(p, child.center);
        child.bestScore = score;
        current.slots[octant] = childIndex;
        return;
    }
}

// True when |q - center| > reach, decided on squared lengths unless the two are within rounding of
// each other, where the square root settles it as it would alone.
inline bool beyondReach(const Vec3& q, const Vec3& center, double reach) {
    const Vec3 d = q - center;
    const double squared = dot(d, d);
    const double reachSquared = reach * reach;
    if (squared > reachSquared * (1 + 1e-12)) return true;
    if (squared < reachSquared * (1 - 1e-12)) return false;
    return std::sqrt(squared) > reach;
}

// Whether the query with point q and radius r skips the child in `octant` of a node centred at center:
// it does when q lies more than r beyond the center on the other side of an axis.
inline bool octantSkipped(int octant, const Vec3& q, const Vec3& center, double r) {
    if ((octant & 1) ? center.x - q.x > r : q.x - center.x > r) return true;
    if ((octant & 2) ? center.y - q.y > r : q.y - center.y > r) return true;
    return (octant & 4) ? center.z - q.z > r : q.z - center.z > r;
}

// Calls visit(entry) for every entry the query (q, r) returns, in the order of the index.
template <class Visit>
void octreeQuery(const OctreePool& pool, int node, const Vec3& q, double r, Visit& visit) {
    const OctreeNode& current = pool[node];
    if (beyondReach(q, current.center, current.radius + r)) return;
    if (current.itemCount > 0) {
        for (int k = 0; k < current.itemCount; ++k) visit(current.slots[k]);
        for (int extra = current.overflow; extra >= 0; extra = pool[extra].overflow) {
            const OctreeNode& more = pool[extra];
            for (int k = 0; k < more.itemCount; ++k) visit(more.slots[k]);
        }
        return;
    }
    // A half of an axis is out of reach when q lies more than r beyond the center on the other side.
    const bool lowX = q.x - current.center.x > r, highX = current.center.x - q.x > r;
    const bool lowY = q.y - current.center.y > r, highY = current.center.y - q.y > r;
    const bool lowZ = q.z - current.center.z > r, highZ = current.center.z - q.z > r;
    for (const int octant : OCTANT_ORDER) {
        const int child = current.slots[octant];
        if (child < 0) continue;
        if ((octant & 1) ? highX : lowX) continue;
        if ((octant & 2) ? highY : lowY) continue;
        if ((octant & 4) ? highZ : lowZ) continue;
        octreeQuery(pool, child, q, r, visit);
    }
}

// Place of entry k among the items of the leaf `leaf` (its slots, then its overflow nodes), -1 if absent.
int placeInLeaf(const OctreePool& pool, int leaf, int k) {
    int place = 0;
    for (int node = leaf; node >= 0; node = pool[node].overflow) {
        const OctreeNode& current = pool[node];
        for (int slot = 0; slot < current.itemCount; ++slot, ++place) {
            if (current.slots[slot] == k) return place;
        }
    }
    return -1;
}

// Whether the query (q, r) from root `root` returns entry k, which the tree holds at its point p.
bool queryReturns(const OctreePool& pool, int root, const Vec3& p, int k, const Vec3& q, double r) {
    int node = root;
    for (;;) {
        const OctreeNode& current = pool[node];
        if (beyondReach(q, current.center, current.radius + r)) return false;
        if (current.itemCount > 0) return placeInLeaf(pool, node, k) >= 0;
        const int octant = octantOf(p, current.center);
        if (current.slots[octant] < 0 || octantSkipped(octant, q, current.center, r)) return false;
        node = current.slots[octant];
    }
}

// Whether a query from root `root` that returns both entries returns entry j (at point pj) before entry
// k (at point pk).
bool returnedBefore(const OctreePool& pool, int root, int j, const Vec3& pj, int k, const Vec3& pk) {
    int node = root;
    for (;;) {
        const OctreeNode& current = pool[node];
        if (current.itemCount > 0) return placeInLeaf(pool, node, j) < placeInLeaf(pool, node, k);
        const int octantJ = octantOf(pj, current.center), octantK = octantOf(pk, current.center);
        if (octantJ != octantK) return OCTANT_RANK[octantJ] < OCTANT_RANK[octantK];
        node = current.slots[octantJ];
    }
}

// True when a fragment ending at position e lies strictly before position s in every member, read from
// the order table entry of s.
bool endsStrictlyBefore(const std::vector<int>& orderEntry, int e) {
    const int j0 = orderEntry[0];
    if (j0 > e) return true;
    if (e == j0) return false;
    return orderEntry[e - j0] == 0;
}

// What every search needs to test the candidate predecessors of one entry and to compute their link
// values. Each value is computed by one function, so that every search gets the same bits.
struct LinkTests {
    const std::vector<FragmentPair>* entries = nullptr;
    const std::vector<CandidateKey>* keys = nullptr;
    const FragmentPassParameters* parameters = nullptr;
    const FragmentPair* entry = nullptr;
    const std::vector<int>* orderA = nullptr;
    const std::vector<int>* orderB = nullptr;
    Vec3 startCentroid;  // B's centroid at the entry's startB
    Vec3 firstPoint;     // the entry's transform applied to it

    // The absolute value of the dot product of the two rotations, or -1 when the candidate fails a test
    // that does not depend on values: rotation, order in A and in B.
    double cosineIfOrdered(const CandidateKey& key) const {
        const double* rotation = entry->rotation;
        const double cosine = std::fabs(key.rotation[0] * rotation[0] + key.rotation[1] * rotation[1] +
                                        key.rotation[2] * rotation[2] + key.rotation[3] * rotation[3]);
        if (cosine < parameters->minRotationCosine) return -1;
        if (key.endA >= entry->startA) return -1;
        if (!endsStrictlyBefore(*orderB, key.endB)) return -1;
        if (!endsStrictlyBefore(*orderA, key.endA)) return -1;
        return cosine;
    }

    // A candidate's value with the bonus of the bend between the two rotations.
    static double bendValue(double score, double cosine) {
        const double bend = cosine < 1 ? 2 * std::acos(cosine) : 0;
        const double clamped = std::max(bend, SMALLEST_BEND_ANGLE);
        return score - std::log((1 - std::cos(clamped)) / 2);
    }

    // The mean displacement where the two fragments meet, with q the entry's transform applied to B's
    // centroid at the candidate's last position.
    double junction(int k, const Vec3& q) const {
        const FragmentPair& candidate = (*entries)[k];
        return (distance(candidate.endPoint, q) + distance(firstPoint, transformApply(candidate.transform, startCentroid))) / 2;
    }
};

// The running value and predecessor of one entry while its candidates are examined.
struct RunningLink {
    float value = 0;
    int previous = -1;
};

// Examines candidate k in the order of the search: skips it when it cannot improve the running value,
// else takes it. A later candidate of equal value replaces an earlier one.
inline void examineInOrder(const LinkTests& tests, double largestLink, int k, const Vec3& q, RunningLink& running) {
    const CandidateKey& key = (*tests.keys)[k];
    const double cosine = tests.cosineIfOrdered(key);
    if (cosine < 0) return;
    const double u = key.cumulativeScore;
    if (running.value > u + largestLink) return;
    const double v = LinkTests::bendValue(u, cosine);
    if (running.value > v + LINK_BASE) return;
    const double junction = tests.junction(k, q);
    if (junction > tests.parameters->maxJunctionDistance) return;
    const double link = LINK_BASE - junction + v;
    if (running.value > link) return;
    running.value = static_cast<float>(link);
    running.previous = k;
}

// Every candidate the octrees of positions 4 to startB - 1 return, in ascending position and in the
// order of each octree.
void searchEveryCandidate(const OctreePool& pool, const LinkTests& tests, const std::vector<Vec3>& centroidsB,
                          double largestLink, double queryRadius, RunningLink& running) {
    const Transform& transform = tests.entry->transform;
    Vec3 q;
    auto examine = [&](int k) { examineInOrder(tests, largestLink, k, q, running); };
    for (int c = 4; c < tests.entry->startB; ++c) {
        const OctreeNode& root = pool[c];
        if (root.radius == 0 && std::all_of(root.slots, root.slots + 8, [](int x) { return x < 0; })) continue;
        q = transformApply(transform, centroidsB[c]);
        octreeQuery(pool, c, q, queryRadius, examine);
    }
}

// Link values within this distance of a value v may meet once kept in single precision: far above the
// rounding of a float near v (2^-24 |v|) and of the double sums that make a link value, far below any
// difference that decides a chain.
double roundingReach(double v) { return 1e-6 * (std::fabs(v) + 16); }

// How far below the best link value the first phase keeps candidates.
double keptBand(double best) { return 64 * roundingReach(best); }

// A candidate whose endPoint lies farther than this beyond the query radius from the query point cannot
// pass the junction test, rounding included.
double radiusRounding(double r) { return 1e-9 * (r + 1); }

}  // namespace

// A candidate of the Bounded search that came near the best link value, with what its tests read.
struct KeptLink {
    int position = 0;  // of B, whose octree holds the candidate
    int entry = 0;
    double score = 0;        // the candidate's cumulativeScore
    double bendValue = 0;    // that plus the bonus of the bend
    double link = 0;
};

// One entry of a batch in the first phase of the Bounded search.
struct BoundedQuery {
    Transform transform;  // the entry's, copied so that the queries of a batch lie together
    LinkTests tests;
    int entry = 0;
    int startB = 0;
    double start = 0;       // the running value the entry starts from
    double best = 0;        // the largest link value kept so far
    double floor = 0;       // links below it are neither kept nor needed
    double scoreFloor = 0;  // a candidate or subtree whose cumulativeScore is below it cannot reach floor
    bool stopped = false;   // no position left to search can reach floor
    std::vector<KeptLink> kept;
};

// A leaf of an octree, laid out for the first phase, and its items.
struct FlatLeaf {
    Vec3 center;
    double reachSquared = 0;  // of the widened search radius plus the leaf's radius, widened by rounding
    float bestScore = 0;
    int first = 0;  // in BoundedScratch::items
    int count = 0;
};

struct FlatItem {
    CandidateKey key;
    int entry = 0;
};

struct BoundedScratch {
    std::vector<FlatLeaf> leaves;  // of the octree being searched
    std::vector<FlatItem> items;
    std::vector<BoundedQuery> queries;
    std::vector<int> byStart;      // queries by descending startB
    std::vector<float> bestUpTo;   // per position c: the largest bestScore of the roots 0 .. c
    std::vector<int> chosen;
};

namespace {

// A batch holds at most this many entries.
constexpr int BATCH_LIMIT = 4096;

// The search for the running value and predecessor that examining every candidate in order gives, in
// two phases, for a batch of consecutive entries none of which can precede another (each lies in A
// before the end of every earlier one).
//
// The running value J only rises; a candidate with link value L is taken when J is not above L (nor above
// the two pruning bounds, which lie within rounding of L or above it), after which J = float(L). Split the
// candidates at a cut that no L comes within roundingReach of, and let S be those above it. A candidate
// below the cut, when taken, leaves J below the cut, below every L of S, so the next candidate of S is
// taken whatever came before it; once one of S has been taken, J lies above the cut and no candidate below
// it is taken again. Examining only S, in the same order and from the same starting value, thus ends with
// the same J and the same predecessor. Candidates whose L lies below the starting value are never taken.
//
// Phase 1 finds the best L of each entry of the batch, position by position from the highest startB - 1
// down (the best predecessors usually end just before the entry), all entries of the batch at each
// position while its octree is at hand. It skips every subtree and every position whose best
// cumulativeScore cannot come within keptBand of the best L found so far and keeps the candidates that
// come that near. The octrees do not change during phase 1: no entry of the batch can precede another.
// Phase 2 then takes the entries in order, each with the octrees as they are when its turn comes: it
// cuts the kept candidates at the first clear gap below the best and examines those above it in the order
// of the full search, ascending position and then the order of each octree. An entry is searched in full
// when there is no clear gap within the kept band, or when the full search would not see a kept
// candidate (one that lies within rounding of the query radius, where the octree decides).
class BoundedSearch {
public:
    BoundedSearch(ChainingWorkspace& workspace, const std::vector<FragmentPair>& entries,
                  const FragmentPassParameters& parameters, const std::vector<Vec3>& centroidsB, double largestLink)
        : pool_(workspace.pool), scratch_(*workspace.bounded), workspace_(workspace), entries_(entries),
          centroidsB_(centroidsB), largestLink_(largestLink), queryRadius_(2 * parameters.maxJunctionDistance),
          searchRadius_(queryRadius_ + radiusRounding(queryRadius_)) {}

    // Phase 1 for the batch of the given tests and starting values.
    void findBest(int count, const LinkTests* tests, const float* starts) {
        std::vector<BoundedQuery>& queries = scratch_.queries;
        if (queries.size() < static_cast<size_t>(count)) queries.resize(count);
        std::vector<int>& byStart = scratch_.byStart;
        byStart.clear();
        int highest = 0;
        for (int n = 0; n < count; ++n) {
            BoundedQuery& query = queries[n];
            query.tests = tests[n];
            query.transform = tests[n].entry->transform;
            query.startB = tests[n].entry->startB;
            query.start = starts[n];
            query.best = -std::numeric_limits<double>::infinity();
            setFloor(query, query.start);
            query.stopped = false;
            query.kept.clear();
            byStart.push_back(n);
            highest = std::max(highest, query.startB);
        }
        std::stable_sort(byStart.begin(), byStart.end(),
                         [&](int x, int y) { return queries[x].startB > queries[y].startB; });
        std::vector<float>& bestUpTo = scratch_.bestUpTo;
        bestUpTo.resize(std::max(highest, 1));
        float running = NO_SCORE;
        for (int c = 0; c < highest; ++c) bestUpTo[c] = running = std::max(running, pool_[c].bestScore);

        int active = 0;
        for (int c = highest - 1; c >= 4; --c) {
            while (active < count && queries[byStart[active]].startB > c) ++active;
            const OctreeNode& root = pool_[c];
            if (root.bestScore == NO_SCORE) continue;
            position_ = c;
            bool flat = false;
            for (int n = 0; n < active; ++n) {
                BoundedQuery& query = queries[byStart[n]];
                if (query.stopped) continue;
                if (bestUpTo[c] < query.scoreFloor) {
                    query.stopped = true;
                    continue;
                }
                if (root.bestScore < query.scoreFloor) continue;
                if (!flat) {
                    flatten(c);
                    flat = true;
                }
                query_ = &query;
                q_ = transformApply(query.transform, centroidsB_[c]);
                for (const FlatLeaf& leaf : scratch_.leaves) {
                    if (leaf.bestScore < query.scoreFloor) continue;
                    const Vec3 d = q_ - leaf.center;
                    if (dot(d, d) > leaf.reachSquared) continue;
                    const FlatItem* item = scratch_.items.data() + leaf.first;
                    for (const FlatItem* end = item + leaf.count; item != end; ++item) examine(item->entry, item->key);
                }
            }
        }
    }

    // Phase 2 for query n of the batch, whose entry is due: the octrees hold every entry before it.
    void finish(int n, RunningLink& running) {
        const BoundedQuery& query = scratch_.queries[n];
        running.value = static_cast<float>(query.start);
        running.previous = -1;
        if (!examineNearBest(query, running)) {
            ++workspace_.fullSearches;
            running.value = static_cast<float>(query.start);
            running.previous = -1;
            searchEveryCandidate(pool_, query.tests, centroidsB_, largestLink_, queryRadius_, running);
        }
    }

private:
    void setFloor(BoundedQuery& query, double floor) const {
        query.floor = floor;
        // The bound L <= U + largestLink, with room for rounding.
        query.scoreFloor = floor - largestLink_ - roundingReach(floor);
    }

    // The leaves of the octree of position c with their items, in any order. Every item lies within its
    // leaf's radius of the leaf's center, so a leaf farther than that plus the widened query radius from
    // the query point holds nothing to find.
    void flatten(int c) {
        std::vector<FlatLeaf>& leaves = scratch_.leaves;
        std::vector<FlatItem>& items = scratch_.items;
        const std::vector<CandidateKey>& keys = *scratch_.queries[0].tests.keys;
        leaves.clear();
        items.clear();
        int pending[8 * OCTREE_DEPTH_LIMIT + 8];
        int top = 0;
        pending[top++] = c;
        while (top > 0) {
            const int index = pending[--top];
            const OctreeNode& node = pool_[index];
            if (node.itemCount == 0) {
                for (const int child : node.slots) {
                    if (child >= 0) pending[top++] = child;
                }
                continue;
            }
            FlatLeaf leaf;
            leaf.center = node.center;
            const double reach = node.radius + searchRadius_;
            leaf.reachSquared = reach * reach * (1 + 1e-9);
            leaf.bestScore = node.bestScore;
            leaf.first = static_cast<int>(items.size());
            for (int holder = index; holder >= 0; holder = pool_[holder].overflow) {
                const OctreeNode& more = pool_[holder];
                for (int k = 0; k < more.itemCount; ++k) items.push_back(FlatItem{keys[more.slots[k]], more.slots[k]});
            }
            leaf.count = static_cast<int>(items.size()) - leaf.first;
            leaves.push_back(leaf);
        }
    }

    void examine(int k, const CandidateKey& key) {
        BoundedQuery& query = *query_;
        const LinkTests& tests = query.tests;
        const double u = key.cumulativeScore;
        if (u < query.scoreFloor) return;
        const double cosine = tests.cosineIfOrdered(key);
        if (cosine < 0) return;
        const double v = LinkTests::bendValue(u, cosine);
        // The link value is at most v + LINK_BASE, rounding included: the junction is not negative.
        if (v + LINK_BASE < query.floor) return;
        const double junction = tests.junction(k, q_);
        if (junction > tests.parameters->maxJunctionDistance) return;
        const double link = LINK_BASE - junction + v;
        if (link < query.floor) return;
        query.kept.push_back(KeptLink{position_, k, u, v, link});
        if (link > query.best) {
            query.best = link;
            setFloor(query, std::max(query.start, link - keptBand(link)));
        }
    }

    // Phase 2: false when the entry has to be searched in full.
    bool examineNearBest(const BoundedQuery& query, RunningLink& running) {
        const std::vector<KeptLink>& kept = query.kept;
        // Nothing kept: every candidate lies below the starting value.
        if (kept.empty()) return true;
        std::vector<int>& chosen = scratch_.chosen;
        chosen.clear();
        const Transform& transform = query.transform;
        for (int n = 0; n < static_cast<int>(kept.size()); ++n) {
            // Candidates kept before the floor rose to its final value may lie below it.
            const KeptLink& candidate = kept[n];
            if (candidate.link < query.floor) continue;
            // Phase 1 searched a little wider than the query radius, in octrees that have grown since.
            const Vec3 q = transformApply(transform, centroidsB_[candidate.position]);
            if (!queryReturns(pool_, candidate.position, entries_[candidate.entry].endPoint, candidate.entry, q,
                              queryRadius_)) {
                return false;
            }
            chosen.push_back(n);
        }
        std::sort(chosen.begin(), chosen.end(), [&](int x, int y) { return kept[x].link > kept[y].link; });
        const double gap = 2 * roundingReach(query.best);
        // Below the kept band there may be candidates that were not kept, unless the starting value rules
        // them out.
        const double lowest = query.best - keptBand(query.best);
        const double below = query.start < lowest ? lowest : -std::numeric_limits<double>::infinity();
        size_t cut = 0;
        for (size_t n = 0; n < chosen.size(); ++n) {
            const double next = n + 1 < chosen.size() ? kept[chosen[n + 1]].link : below;
            if (kept[chosen[n]].link - next > gap) {
                cut = n + 1;
                break;
            }
        }
        if (cut == 0) return false;
        chosen.resize(cut);
        // The order of the full search: ascending position, then the order of the position's octree.
        std::sort(chosen.begin(), chosen.end(), [&](int x, int y) {
            const KeptLink& first = kept[x];
            const KeptLink& second = kept[y];
            if (first.position != second.position) return first.position < second.position;
            if (first.entry == second.entry) return false;
            return returnedBefore(pool_, first.position, first.entry, entries_[first.entry].endPoint, second.entry,
                                  entries_[second.entry].endPoint);
        });
        for (const int n : chosen) {
            const KeptLink& candidate = kept[n];
            if (running.value > candidate.score + largestLink_) continue;
            if (running.value > candidate.bendValue + LINK_BASE) continue;
            if (running.value > candidate.link) continue;
            running.value = static_cast<float>(candidate.link);
            running.previous = candidate.entry;
        }
        return true;
    }

    const OctreePool& pool_;
    BoundedScratch& scratch_;
    ChainingWorkspace& workspace_;
    const std::vector<FragmentPair>& entries_;
    const std::vector<Vec3>& centroidsB_;
    const double largestLink_;
    const double queryRadius_;
    const double searchRadius_;  // the query radius widened by rounding
    BoundedQuery* query_ = nullptr;
    int position_ = 0;
    Vec3 q_;
};

template <PredecessorSearch SEARCH>
int chainWith(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
              const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace) {
    const int count = static_cast<int>(entries.size());
    if (count == 0) return -1;
    constexpr bool INDEXED = SEARCH != PredecessorSearch::BruteForce;
    const double largestLink = LINK_BASE - std::log((1 - std::cos(SMALLEST_BEND_ANGLE)) / 2);
    const double queryRadius = 2 * parameters.maxJunctionDistance;
    const std::vector<Vec3>& centroidsB = b.centroids;
    const int positionsB = b.positionCount;

    OctreePool& pool = workspace.pool;
    pool.releaseAll();
    std::vector<CandidateKey>& keys = workspace.keys;
    if (keys.size() < static_cast<size_t>(count)) keys.resize(count);
    if constexpr (INDEXED) {
        Vec3 low, high;
        bool any = false;
        const bool everyPosition = a.memberCount() > 1;
        for (int p = 0; p < a.positionCount; ++p) {
            if (!everyPosition && !a.rows[0].cells[p].present) continue;
            const Vec3& c = a.centroids[p];
            if (!any) {
                low = high = c;
                any = true;
                continue;
            }
            low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
            high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
        }
        const Vec3 center = middle(low, high);
        // Roots are nodes 0 .. positionsB - 1.
        for (int p = 0; p < positionsB; ++p) {
            OctreeNode& root = pool[pool.allocate()];
            root.min = low;
            root.max = high;
            root.center = center;
        }
    } else {
        workspace.endingAt.resize(positionsB);
        for (std::vector<int>& list : workspace.endingAt) list.clear();
    }

    auto testsFor = [&](int i) {
        const FragmentPair& entry = entries[i];
        const int s = entry.startB;
        return LinkTests{&entries, &keys, &parameters, &entry, &a.orderTable[entry.startA], &b.orderTable[s],
                         centroidsB[s], transformApply(entry.transform, centroidsB[s])};
    };
    auto startOf = [&](int i) {
        if (!parameters.hasPrevious) return 0.0f;
        return i == 0 ? entries[0].cumulativeScore - entries[0].score : NO_START_VALUE;
    };

    int best = 0;
    // Records the value found for entry i and indexes it.
    auto settle = [&](int i, const RunningLink& running) {
        FragmentPair& entry = entries[i];
        entry.previous = running.previous;
        if (running.value < 0) {
            entry.cumulativeScore = running.value;
            return;
        }
        entry.cumulativeScore = static_cast<float>(static_cast<double>(entry.score) + running.value);
        if (entry.cumulativeScore > entries[best].cumulativeScore) best = i;
        const int end = entry.startB + entry.length - 1;
        CandidateKey& key = keys[i];
        std::copy(entry.rotation, entry.rotation + 4, key.rotation);
        key.cumulativeScore = entry.cumulativeScore;
        key.endA = entry.startA + entry.length - 1;
        key.endB = end;
        if constexpr (INDEXED) {
            octreeInsert(pool, end, i, entries);
        } else {
            workspace.endingAt[end].push_back(i);
        }
    };

    if constexpr (SEARCH == PredecessorSearch::Bounded) {
        if (!workspace.bounded) workspace.bounded = std::make_unique<BoundedScratch>();
        BoundedSearch search(workspace, entries, parameters, centroidsB, largestLink);
        std::vector<LinkTests> tests;
        std::vector<float> starts;
        tests.reserve(std::min(count, BATCH_LIMIT));
        starts.reserve(std::min(count, BATCH_LIMIT));
        for (int first = 0; first < count;) {
            // The batch: entries each of which lies in A before the end of every earlier one of the batch.
            int last = first + 1;
            int endA = entries[first].startA + entries[first].length;
            while (last < count && last - first < BATCH_LIMIT && entries[last].startA < endA) {
                endA = std::min(endA, entries[last].startA + entries[last].length);
                ++last;
            }
            tests.clear();
            starts.clear();
            for (int i = first; i < last; ++i) {
                tests.push_back(testsFor(i));
                starts.push_back(startOf(i));
            }
            search.findBest(last - first, tests.data(), starts.data());
            for (int i = first; i < last; ++i) {
                RunningLink running;
                search.finish(i - first, running);
                settle(i, running);
            }
            first = last;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            RunningLink running;
            running.value = startOf(i);
            const LinkTests tests = testsFor(i);
            if constexpr (SEARCH == PredecessorSearch::Octree) {
                searchEveryCandidate(pool, tests, centroidsB, largestLink, queryRadius, running);
            } else {
                const FragmentPair& entry = entries[i];
                for (int c = 4; c < entry.startB; ++c) {
                    const std::vector<int>& ending = workspace.endingAt[c];
                    if (ending.empty()) continue;
                    const Vec3 q = transformApply(entry.transform, centroidsB[c]);
                    for (const int k : ending) examineInOrder(tests, largestLink, k, q, running);
                }
            }
            settle(i, running);
        }
    }
    return parameters.hasNext ? count - 1 : best;
}

}  // namespace

ChainingWorkspace::ChainingWorkspace() = default;
ChainingWorkspace::~ChainingWorkspace() = default;

int OctreePool::allocate() {
    if ((used >> CHUNK_SHIFT) >= static_cast<int>(chunks.size())) {
        if (chunks.size() == chunks.capacity()) chunks.reserve(chunks.capacity() + 16);
        chunks.push_back(std::make_unique<OctreeNode[]>(CHUNK_NODES));
    }
    const int index = used++;
    (*this)[index] = OctreeNode{};
    return index;
}

int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace,
                   PredecessorSearch search) {
    switch (search) {
        case PredecessorSearch::BruteForce:
            return chainWith<PredecessorSearch::BruteForce>(entries, parameters, a, b, workspace);
        case PredecessorSearch::Octree:
            return chainWith<PredecessorSearch::Octree>(entries, parameters, a, b, workspace);
        case PredecessorSearch::Bounded:
            break;
    }
    return chainWith<PredecessorSearch::Bounded>(entries, parameters, a, b, workspace);
}

int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b) {
    ChainingWorkspace workspace;
    return chainFragments(entries, parameters, a, b, workspace);
}

}  // namespace vorn
