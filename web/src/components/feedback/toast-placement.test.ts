import { describe, expect, it } from "vitest";
import { placeToastStack, type Box } from "./toast-placement";

const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });
const VIEW = { width: 960, height: 680 };
const STACK = { width: 360, height: 120 };

describe("the toast stack's place", () => {
  it.each([
    ["nothing in the way: the bottom right corner", [], { corner: "bottom-right", offset: 0 }],
    ["a button elsewhere", [box(16, 600, 200, 640)], { corner: "bottom-right", offset: 0 }],
    // The wizard's step buttons in the bottom right: the stack rises above them.
    ["buttons in the corner", [box(700, 610, 940, 650)], { corner: "bottom-right", offset: 680 - 16 - 602 }],
    ["a column of buttons, each in the way of the next", [box(700, 610, 940, 650), box(800, 500, 900, 540)], { corner: "bottom-right", offset: 680 - 16 - 492 }],
    // The drop dialog's action over most of the window: the stack rises above it.
    ["a tall action", [box(140, 150, 940, 600)], { corner: "bottom-right", offset: 680 - 16 - 142 }],
    ["the right side's height taken, the left free", [box(500, 40, 944, 664)], { corner: "bottom-left", offset: 0 }],
    ["the whole right side taken", [box(560, 0, 960, 680)], { corner: "bottom-left", offset: 0 }],
    ["no room anywhere", [box(0, 0, 960, 680)], { corner: "bottom-right", offset: 0 }],
  ] as const)("%s", (_name, guarded, place) => {
    expect(placeToastStack(STACK, VIEW, 16, guarded)).toEqual(place);
  });

  it("keeps each place clear of every guarded box", () => {
    const guarded = [box(700, 610, 940, 650), box(600, 40, 944, 90), box(100, 300, 900, 420)];
    const place = placeToastStack(STACK, VIEW, 16, guarded);
    const left = 960 - 16 - 360;
    const bottom = 680 - 16 - place.offset;
    const stack = box(left, bottom - 120, left + 360, bottom);
    for (const b of guarded) {
      const overlap = b.right > stack.left && b.left < stack.right && b.bottom > stack.top && b.top < stack.bottom;
      expect(overlap).toBe(false);
    }
    expect(place.corner).toBe("bottom-right");
  });

  it("keeps a place that is still clear, and leaves one that is not", () => {
    const guarded = [box(500, 40, 944, 664)];
    const left = { corner: "bottom-left", offset: 40 } as const;
    // A shorter stack in the passing heights of a move would fit on the right.
    expect(placeToastStack({ width: 360, height: 40 }, VIEW, 16, [box(584, 300, 944, 664)], left)).toEqual(left);
    expect(placeToastStack(STACK, VIEW, 16, guarded, { corner: "bottom-right", offset: 0 })).toEqual({ corner: "bottom-left", offset: 0 });
    // Pushed off the window by a taller stack: placed anew.
    expect(placeToastStack({ width: 360, height: 650 }, VIEW, 16, [], { corner: "top-left", offset: 40 })).toEqual({ corner: "bottom-right", offset: 0 });
  });
});
