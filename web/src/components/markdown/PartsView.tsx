import type { Element, Root } from "hast";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import { createContext, createElement, memo, useContext, useMemo, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Continues } from "./blocks";
import type { RenderPart } from "./markdown-document";

// The parts of a document as elements. A part that continues a table or a
// paragraph goes into the element that the part before it ends with, so that
// a long table stays one table (its column widths are the table's) and a long
// paragraph one paragraph. Every part renders again only when it changes.

const MarkdownPart = memo(function MarkdownPart({ tree, components }: { tree: Root; components: Components }) {
  return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true });
});

/** The element that continuing parts extend, inside the continued block. */
const EXTENDED: Record<Continues, string> = { table: "tbody", paragraph: "p" };

// The continuing parts' elements, handed to the extended element. (A context,
// so that the extended element keeps its identity while parts arrive: a new
// component type would make the whole table anew.)
const Tail = createContext<ReactNode>(null);

const extendedElements = Object.fromEntries(
  Object.values(EXTENDED).map((tag) => [
    tag,
    function Extended({ node: _node, children, ...props }: { node?: unknown; children?: ReactNode }) {
      return createElement(tag, props, children, useContext(Tail));
    },
  ]),
);

interface Group {
  first: number;
  head: Root;
  more: RenderPart[];
}

function groupsOf(parts: readonly RenderPart[], count: number): Group[] {
  const groups: Group[] = [];
  for (let i = 0; i < count; i++) {
    const part = parts[i];
    const open = groups[groups.length - 1];
    if (part.continues && open) open.more.push(part);
    else groups.push({ first: i, head: part.tree, more: [] });
  }
  return groups;
}

function lastElementIndex(tree: Root): number {
  for (let i = tree.children.length - 1; i >= 0; i--) if (tree.children[i].type === "element") return i;
  return -1;
}

const ContinuedBlock = memo(function ContinuedBlock({
  head,
  more,
  components,
}: {
  head: Root;
  more: RenderPart[];
  components: Components;
}) {
  const [before, block] = useMemo(() => {
    const at = lastElementIndex(head);
    return [
      { type: "root", children: head.children.slice(0, at) } as Root,
      { type: "root", children: [head.children[at] as Element] } as Root,
    ];
  }, [head]);
  const tag = EXTENDED[more[0].continues as Continues];
  const extended = useMemo<Components>(() => ({ ...components, [tag]: extendedElements[tag] }), [components, tag]);
  const tail = more.map((part, i) => <MarkdownPart key={i} tree={part.tree} components={components} />);
  return (
    <>
      <MarkdownPart tree={before} components={components} />
      <Tail.Provider value={tail}>
        <MarkdownPart tree={block} components={extended} />
      </Tail.Provider>
    </>
  );
});

/** The first `count` parts, continuing parts inside the block they continue. */
export function PartsView({
  parts,
  count,
  components,
}: {
  parts: readonly RenderPart[];
  count: number;
  components: Components;
}) {
  return (
    <>
      {groupsOf(parts, count).map((g) =>
        g.more.length === 0 ? (
          <MarkdownPart key={g.first} tree={g.head} components={components} />
        ) : (
          <ContinuedBlock key={g.first} head={g.head} more={g.more} components={components} />
        ),
      )}
    </>
  );
}
