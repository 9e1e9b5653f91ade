// Dev-server speed for the harness: the icon set's index module holds every
// icon (megabytes of script that each page would load and parse). Named
// imports from it are rewritten into one import per icon module.
import { readFileSync } from "node:fs";
import { join } from "node:path";

export function lucidePerIcon(webDir) {
  const index = readFileSync(join(webDir, "node_modules/lucide-react/dist/esm/lucide-react.mjs"), "utf8");
  const modules = new Map();
  for (const [, names, file] of index.matchAll(/export \{([^}]*)\} from '\.\/icons\/([^']+)\.mjs';/g)) {
    for (const [, name] of names.matchAll(/as (\w+)/g)) modules.set(name, `lucide-react/icons/${file}`);
  }
  return {
    name: "penlore-lucide-per-icon",
    apply: "serve",
    enforce: "pre",
    transform(code, id) {
      if (id.includes("/node_modules/") || !/\.[cm]?[jt]sx?$/.test(id) || !code.includes("lucide-react")) return null;
      return code.replace(/import\s*\{([^}]*)\}\s*from\s*["']lucide-react["'];?/g, (_whole, list) => {
        const perIcon = [];
        const rest = [];
        for (const spec of list.split(",").map((s) => s.trim()).filter(Boolean)) {
          const [imported, local = imported] = spec.split(/\s+as\s+/);
          const module = modules.get(imported);
          if (module) perIcon.push(`import ${local} from "${module}";`);
          else rest.push(spec);
        }
        if (rest.length > 0) perIcon.push(`import { ${rest.join(", ")} } from "lucide-react";`);
        return perIcon.join("\n");
      });
    },
  };
}
