import { describe, expect, it } from "vitest";

describe("engine", () => {
  it("parses HTML with the real parser", () => {
    const doc = new DOMParser().parseFromString("<table><tr><td>a</td></tr></table>", "text/html");
    expect(doc.querySelector("td")?.textContent).toBe("a");
  });
});
