// The virtual display every end-to-end test runs on (with_display.sh) stays
// as it is when its last client leaves. A display that starts afresh then
// turns away a program that connects at that moment: a test's window check
// (a client that comes and goes) ran beside the program's start, and the
// program ended with "cannot open the display".
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { X_HELPER } from "./support.mjs";

const atom = (name) => execFileSync(X_HELPER, ["atom", name]).toString().trim();

describe("the tests' virtual display", () => {
  it("keeps what a client left on it once that client, its only one, is gone", () => {
    const name = `PENLORE_DISPLAY_KEPT_${process.pid}`;
    assert.equal(atom(name), "new");
    // The client that made it has ended: nobody is connected now.
    assert.equal(atom(name), "kept");
  });
});
