import type { Element, ElementContent, Root as HastRoot, RootContent as HastContent } from "hast";
import { urlAttributes } from "html-url-attributes";
import type { FootnoteDefinition, Root as MdastRoot, Nodes as MdastNodes } from "mdast";
import { defaultHandlers, toHast, type Handler, type State } from "mdast-util-to-hast";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { splitMarkdown, type Continues, type MarkdownDefinition, type MarkdownPiece, normalizeLabel } from "./blocks";
import { assignHeadingIds, HeadingIds } from "./heading-ids";

/** Weight per part (characters, table cells weighing more): a part parses and renders in a few milliseconds. */
export const PART_SIZE = 4096;

const parser = unified().use(remarkParse).use(remarkGfm).freeze();

function offsetOf(node: MdastNodes): number {
  return node.position?.start.offset ?? Number.POSITIVE_INFINITY;
}

function footnoteDefinitionsIn(node: MdastNodes, from: number, found: FootnoteDefinition[]): void {
  if (node.type === "footnoteDefinition" && offsetOf(node) >= from) found.push(node);
  if ("children" in node) for (const child of node.children) footnoteDefinitionsIn(child, from, found);
}

// What the renderer does before it makes elements: raw HTML becomes its text,
// and every address passes the default filter (unsafe schemes become empty).
// Source positions go: nothing reads them, and a tree sent between threads
// is copied whole.
function cleanTree(node: HastRoot | Element): void {
  node.children = node.children.map((child): ElementContent =>
    child.type === "raw" ? { type: "text", value: child.value } : (child as ElementContent),
  );
  delete node.position;
  for (const child of node.children) {
    delete child.position;
    if (child.type !== "element") continue;
    for (const [name, tags] of Object.entries(urlAttributes)) {
      if (Object.hasOwn(child.properties, name) && (tags === null || tags.includes(child.tagName))) {
        child.properties[name] = defaultUrlTransform(String(child.properties[name] || ""));
      }
    }
    cleanTree(child);
  }
}

interface FootnoteNumbers {
  order: string[];
  counts: Map<string, number>;
}

// The converter numbers footnote references per call; a document converted
// part by part shares one numbering, so the references and the section at the
// end come out as for the whole text.
function rootSharing(numbers: FootnoteNumbers, keepDefinitions: boolean): Handler {
  return (state: State, node) => {
    state.footnoteOrder = numbers.order;
    state.footnoteCounts = numbers.counts;
    // A part never writes the footnote section: the last part does.
    if (!keepDefinitions) state.footnoteById = new Map();
    // (The handler type leaves out the root, which only this handler returns.)
    return defaultHandlers.root(state, node as MdastRoot) as unknown as ElementContent;
  };
}

/** One part of a document as the renderer's element tree. */
export interface RenderPart {
  /**
   * The blocks of the part; for a part that continues the table or paragraph
   * that the part before it ends with, the rows or the text to append to it.
   */
  tree: HastRoot;
  /** Characters of the document the part covers. */
  length: number;
  /** What drawing the part costs, in characters (table cells weigh more than their text: see `CELL_WEIGHT`). */
  weight: number;
  continues?: Continues;
}

function firstElement(tree: HastRoot, tagName: string): Element | undefined {
  return tree.children.find((c): c is Element => c.type === "element" && c.tagName === tagName);
}

// A continuing part's tree holds what goes into the element it continues: the
// body rows of the table (its header and delimiter rows were there only for
// the parser), or the paragraph's text after a line break.
function continuation(tree: HastRoot, continues: Continues): HastRoot {
  if (continues === "table") {
    const body = firstElement(tree, "table")?.children.find(
      (c): c is Element => c.type === "element" && c.tagName === "tbody",
    );
    // Only the rows: the renderer drops white space between a table's rows.
    return { type: "root", children: (body?.children ?? []).filter((c) => c.type === "element") };
  }
  const paragraph = firstElement(tree, "p");
  return { type: "root", children: [{ type: "text", value: "\n" }, ...(paragraph?.children ?? [])] };
}

/**
 * One Markdown text (already prepared) as the renderer's element trees, made
 * part by part on demand and in order: a long document's first screen needs
 * only its first parts parsed. Headings ids, footnote numbers, the footnote
 * section and references to definitions anywhere in the text come out as if
 * the whole text had been converted at once; the last part holds the
 * footnote section (it may be empty). Runs in the page or in the parsing
 * worker alike.
 */
export class MarkdownDocument {
  readonly #texts: MarkdownPiece[];
  readonly #definitions: MarkdownDefinition[];
  readonly #trees: RenderPart[] = [];
  readonly #footnotes: FootnoteNumbers = { order: [], counts: new Map() };
  readonly #footnoteDefinitions: FootnoteDefinition[] = [];
  readonly #headingIds = new HeadingIds();
  #emitted = false;

  constructor(text: string, partSize = PART_SIZE) {
    const split = splitMarkdown(text, partSize);
    this.#texts = split.parts;
    this.#definitions = split.definitions;
    // The footnote section's heading comes last; an earlier heading must not take its id.
    if (this.#definitions.some((d) => d.footnote)) this.#headingIds.used.add("footnote-label");
  }

  /** Text parts and the footnote section. */
  get partCount(): number {
    return this.#texts.length + 1;
  }

  /** Characters of the document that part `index` covers (the footnote section: none). */
  partLength(index: number): number {
    return this.#texts[index]?.length ?? 0;
  }

  /** What drawing part `index` costs (the footnote section: nothing counted). */
  partWeight(index: number): number {
    return this.#texts[index]?.weight ?? 0;
  }

  /** How many parts hold the first `characters` characters of the text (all of them when it is that short). */
  partsCovering(characters: number): number {
    let covered = 0;
    for (let i = 0; i < this.#texts.length; i++) {
      covered += this.#texts[i].length;
      if (covered >= characters && i < this.#texts.length - 1) return i + 1;
    }
    return this.partCount;
  }

  /** Whether part `index` was already made. */
  has(index: number): boolean {
    return index < this.#trees.length;
  }

  /** Part `index`, making it and every part before it first. */
  part(index: number): RenderPart {
    while (this.#trees.length <= index) {
      const next = this.#trees.length;
      const piece = this.#texts[next];
      this.#trees.push(
        piece
          ? {
              tree: this.#convertText(piece.text, piece.continues),
              length: piece.length,
              weight: piece.weight,
              continues: piece.continues,
            }
          : { tree: this.#footnoteSection(), length: 0, weight: 0 },
      );
    }
    return this.#trees[index];
  }

  #convertText(text: string, continues: Continues | undefined): HastRoot {
    // References to definitions in other parts: the parser recognises a
    // reference only when its definition is in the same text, so the
    // definitions that the part refers to go before it (footnotes as stubs,
    // removed again; their content is written with the section).
    const lower = normalizeLabel(text);
    const prefix = this.#definitions
      .filter((d) => lower.includes(`[${d.footnote ? "^" : ""}${d.label}]`))
      .map((d) => (d.footnote ? `[^${d.label}]: -` : d.source))
      .join("\n\n");
    const start = prefix === "" ? 0 : prefix.length + 2;
    const tree = parser.parse(prefix === "" ? text : `${prefix}\n\n${text}`) as MdastRoot;
    tree.children = tree.children.filter((node) => offsetOf(node) >= start || node.type === "definition");
    footnoteDefinitionsIn(tree, start, this.#footnoteDefinitions);
    const hast = toHast(tree, { allowDangerousHtml: true, handlers: { root: rootSharing(this.#footnotes, false) } });
    if (continues) {
      const rest = continuation(hast as HastRoot, continues);
      cleanTree(rest);
      return rest;
    }
    return this.#finish(hast as HastRoot);
  }

  #footnoteSection(): HastRoot {
    const definitions: MdastRoot = { type: "root", children: this.#footnoteDefinitions };
    return this.#finish(
      toHast(definitions, { allowDangerousHtml: true, handlers: { root: rootSharing(this.#footnotes, true) } }) as HastRoot,
    );
  }

  #finish(tree: HastRoot): HastRoot {
    cleanTree(tree);
    assignHeadingIds(tree, this.#headingIds);
    // The whole text's tree has a line break between blocks; so do parts.
    if (tree.children.length > 0) {
      if (this.#emitted && !(tree.children[0].type === "text" && tree.children[0].value === "\n")) {
        tree.children.unshift({ type: "text", value: "\n" } as HastContent);
      }
      this.#emitted = true;
    }
    return tree;
  }
}
