import { describe, expect, it } from "vitest";
import table from "../../../../tests/cases/remote-url-forms.json";
import { remoteUrlProblem } from "./remote-url";

describe("remoteUrlProblem", () => {
  it("accepts git's own forms and refuses what the desktop side refuses", () => {
    for (const c of table.cases) expect(remoteUrlProblem(c.url), JSON.stringify(c.url)).toBe(c.problem);
  });
});
