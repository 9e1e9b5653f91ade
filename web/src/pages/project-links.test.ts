import { describe, expect, it } from "vitest";
import { feedbackUrl, projectUrl } from "./project-links";

describe("project page addresses", () => {
  it.each([
    ["", null, null],
    ["   ", null, null],
    ["https://example.org/p/", "https://example.org/p", "https://example.org/p/issues/new?labels=feedback&title=Feedback%3A+"],
  ])("%j", (setting, project, feedback) => {
    expect(projectUrl(setting)).toBe(project);
    expect(feedbackUrl(projectUrl(setting))).toBe(feedback);
  });
});
